// Decoding, line splitting, word pieces, widths and glyph placement, against FreeType where
// a font file answers.
#include "fnt_library_testutil.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef VX_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#endif

using namespace fnttest;
using namespace vx::fnt;

namespace {

// Passes text literals to the functions that take unsigned bytes, so that a byte such as 0x81
// arrives as 129 and not as a negative char.
const uint8_t* U(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// Checks how many bytes one character takes and which code it gives. Codes 256 to 260 stand for
// %%d, %%P, %%c, %%u and %%O in set 36 and lie above the byte range, so they cannot collide with a
// plain byte. The set decides whether an escape counts at all: "%%d" is three bytes in set 36, but
// in set 0 it is a single '%'.
TEST(Decode, EscapesAndTwoByteSets) {
    // An escape that is cut short or malformed gives up only its first character: "\U+004"
    // consumes one byte and yields 92, the backslash. Decimal codes stop at the first non-digit,
    // so "%%12x" consumes 4 bytes, yields 12 and leaves the x. In sets 128, 129 and 136 a lead
    // byte needs a second byte within the length; 0x81 0x40 gives 0x8140, while 0x81 alone gives
    // 0x81.
    struct Case {
        const char* text;
        int32_t length;
        uint8_t charset;
        int32_t bytes;
        uint16_t code;
    } const kCases[] = {
        {"%%d", 3, 36, 3, 256},         {"\xB0", 1, 36, 1, 256},        {"%%065", 5, 36, 5, 65},
        {"%%12x", 5, 36, 4, 12},        {"%%", 2, 36, 2, 0},            {"%%c", 3, 36, 3, 258},
        {"%%P", 3, 36, 3, 257},         {"%%u", 3, 36, 3, 259},         {"%%O", 3, 36, 3, 260},
        {"%%%", 3, 36, 3, '%'},         {"\\U+0041", 7, 36, 7, 65},     {"\\U+004", 6, 36, 1, 92},
        {"\\M+18140", 8, 36, 8, 0x8140}, {"\\X", 2, 36, 1, 92},         {"\\U+00G1", 7, 37, 1, 92},
        {"\x81", 1, 128, 1, 0x81},      {"\x81\x40", 2, 128, 2, 0x8140}, {"\xA0\x40", 2, 128, 1, 0xA0},
        {"\xA1\x20", 2, 136, 2, 0xA120}, {"\xFF\x41", 2, 136, 1, 0xFF}, {"\xA1", 1, 136, 1, 0xA1},
        {"\x81\x41", 2, 129, 2, 0x8141}, {"\x80\x41", 2, 129, 1, 0x80}, {"%%d", 3, 0, 1, '%'},
        {"\xE0\x41", 2, 37, 2, 0xE041}, {"", 0, 36, 0, 0},
    };
    for (const Case& c : kCases) {
        // No case expects 0xFFFF, so a call that leaves the code unwritten fails. The empty text
        // must write it too: 0 bytes, code 0.
        uint16_t code = 0xFFFF;
        EXPECT_EQ(FNT_GetCharNumBytes(c.text, c.length, c.charset, &code), c.bytes) << c.text << " / " << int(c.charset);
        EXPECT_EQ(code, c.code) << c.text << " / " << int(c.charset);
    }
}

// Checks where a line ends and where the next one starts. For A, CR, LF, B in set 0 the next line
// starts at byte 3, the line holds 1 byte, and kind 2 marks a two-byte break. Two equal break
// characters are two breaks, so A, LF, LF, B moves on by only 2 bytes and leaves an empty line
// behind.
TEST(Decode, LinesSplitAtBreaksAndPairs) {
    // Set 40 does not break at CR LF. Set 39 does, but its kind stays 0. A lead byte at the very
    // end is consumed without being counted in the line: next is 2, length 1. The literal with
    // 0x81 0x40 is written in two pieces because a hex escape takes every hex digit that follows
    // and would swallow the A.
    struct Case {
        const char* text;
        int32_t length;
        uint8_t charset;
        LineSplit split;
    } const kCases[] = {
        {"A\r\nB", 4, 0, {3, 1, 2}},  {"A\n\nB", 4, 0, {2, 1, 1}},   {"A\n\rB", 4, 0, {3, 1, 2}},
        {"AB", 2, 0, {2, 2, 0}},      {"A\r\nB", 4, 40, {4, 4, 0}},  {"\x81\x40" "A\rB", 5, 128, {4, 2, 1}},
        {"A\x81", 2, 128, {2, 1, 0}}, {"A\0\r\0\n\0B\0", 8, 39, {6, 2, 0}}, {"A\rB", 3, 39, {2, 1, 0}},
    };
    for (const Case& c : kCases) {
        const LineSplit s = SplitLine(U(c.text), c.length, c.charset);
        EXPECT_EQ(s.next, c.split.next) << c.text << " / " << int(c.charset);
        EXPECT_EQ(s.length, c.split.length) << c.text << " / " << int(c.charset);
        EXPECT_EQ(s.kind, c.split.kind) << c.text << " / " << int(c.charset);
    }
    // These calls differ mainly in their first letter. In set 36 a leading g brings the result
    // down from 100 to 50, while a or j leaves it at 100, although j also reaches below the
    // baseline.
    EXPECT_DOUBLE_EQ(MiddleOffset(U("aaa"), 3, 300, 100, 36), 100.0);
    EXPECT_DOUBLE_EQ(MiddleOffset(U("ga"), 2, 300, 100, 36), 50.0);
    EXPECT_DOUBLE_EQ(MiddleOffset(U("ja"), 2, 300, 100, 36), 100.0);
    EXPECT_DOUBLE_EQ(MiddleOffset(U("Ha"), 2, 300, 100, 0), 100.0);
}

using Layout = LibraryFixture;

// A run of spaces is a piece of its own, so "ab  cd" gives three: "ab", two spaces, "cd". Each
// piece must be as wide as the same bytes measured alone.
TEST_F(Layout, WordPiecesFitTheirCapacity) {
    Font f(Spec("Liberation Sans"));
    ASSERT_NE(f.f, nullptr);
    float total = 0, widths[8] = {};
    int16_t starts[8] = {}, count = 0;
    // The last argument is the room in the arrays. Three pieces need room for 4, because the
    // starts carry one closing entry.
    ASSERT_EQ(FNT_FontGetStringWordWids(f, "ab  cd", 6, 1, &total, widths, starts, &count, 4), 0);
    EXPECT_EQ(count, 3);
    // The fourth start is the text's length, so piece i covers the bytes from starts[i] up to
    // starts[i + 1], for the last piece as well: 4 to 6.
    const int16_t want[4] = {0, 2, 4, 6};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(starts[i], want[i]) << i;
    float ab = 0, gap = 0, cd = 0;
    FNT_FontGetStringWidth(f, "ab", 2, 1, &ab);
    FNT_FontGetStringWidth(f, "  ", 2, 1, &gap);
    FNT_FontGetStringWidth(f, "cd", 2, 1, &cd);
    EXPECT_FLOAT_EQ(widths[0], ab);
    EXPECT_FLOAT_EQ(widths[1], gap);
    EXPECT_FLOAT_EQ(widths[2], cd);
    EXPECT_NEAR(total, ab + gap + cd, 1e-3);
    // Marker values, to show that a call refused for lack of room leaves the count and the total
    // as they were.
    count = 77;
    total = -5;
    EXPECT_EQ(FNT_FontGetStringWordWids(f, "ab  cd", 6, 1, &total, widths, starts, &count, 3), -1);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(total, -5.0f);
}

// The whole-string width, the per-byte widths and the per-code table are three ways to the same
// numbers. Both spacings are non-zero and the text holds a space, so an operation that leaves one
// of them out disagrees with the others.
TEST_F(Layout, WidthOperationsAgree) {
    FontSpec s = Spec("Liberation Sans");
    s.charSpacing = 3.0f;
    s.wordSpacing = 7.0f;
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    const char* text = "Hi there";
    float sum = 0, total = 0, per[8] = {}, chars[96] = {};
    ASSERT_EQ(FNT_FontGetStringWidth(f, text, 8, 1, &sum), 0);
    ASSERT_EQ(FNT_FontGetStringWids(f, text, 8, 1, &total, per), 0);
    // Both ends are included: 32 to 127 is 96 codes and fills the array exactly. A code's width
    // sits at code - 32, so 'H' (72) is at index 40.
    ASSERT_EQ(FNT_FontGetCharWids(f, 32, 127, chars), 0);
    EXPECT_NEAR(sum, total, 1e-3);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(per[i], chars[uint8_t(text[i]) - 32]) << i;
    // The bound is the two spacings alone, 3 + 7; the space's own width comes on top.
    EXPECT_GE(chars[0], 10.0f);   // the space carries both spacings
    EXPECT_EQ(FNT_FontQueryCharWidAvailable(f, 'A'), 1);
    // A control code such as 10 counts as available, though it draws nothing here; 0x4E00 does
    // not.
    EXPECT_EQ(FNT_FontQueryCharWidAvailable(f, 10), 1);
    EXPECT_EQ(FNT_FontQueryCharWidAvailable(f, 0x4E00), 0);
    // A "%%" alone in the CAD set has no width and no spacing.
    float w = -1;
    ASSERT_EQ(FNT_FontGetStringWidth(f, "%%", 2, 36, &w), 0);
    EXPECT_EQ(w, 0.0f);
}

// A string's widths are its characters' widths with the spacings added as floats, byte by
// byte; a DGN space takes the width before it. Faces, spacings, capitals, bold and the
// italic Cyrillic 242 of the wide faces, with codes outside the first width group, breaks
// and a zero byte.
TEST_F(Layout, StringWidthsAreTheirCharactersWidths) {
    struct Case {
        const char* face;
        float charSpacing, wordSpacing;
        uint32_t flags;
        int32_t weight, italic;
        uint8_t charset;
    };
    const Case cases[] = {
        {"Liberation Sans", 0, 0, 0, 400, 0, 0},     {"Liberation Sans", 0.1f, 0.3f, 0, 400, 0, 0},
        {"Liberation Serif", 3.7f, -1.3f, 0, 700, 0, 0}, {"Liberation Sans", 0.7f, 2.9f, 0x4, 400, 0, 0},
        {"Arial", 0.2f, 0.2f, 0, 400, 1, 204},        {"DGN Font 3", 1.1f, 10.3f, 0, 400, 0, 1},
    };
    const uint8_t text[] = {'W', ' ', 'i', 0, 242, '\r', '\n', 0x01, 0xFF, ' ', ' ', 'q', 0x80, 'Z'};
    const int32_t n = int32_t(sizeof text);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.face);
        // Each case creates its font from Liberation Sans and then overwrites the face name in
        // place. The rules that look at the name can thus be tried without a font file called
        // "Arial" or "DGN Font 3".
        FontSpec s = Spec("Liberation Sans", 240.0f, k.charset);
        s.charSpacing = k.charSpacing, s.wordSpacing = k.wordSpacing, s.flags = k.flags;
        s.weight = k.weight, s.italic = k.italic;
        Font f(s);
        ASSERT_NE(f.f, nullptr);
        snprintf(f->spec.faceName, sizeof f->spec.faceName, "%s", k.face);
        WidthContext c;
        ASSERT_EQ(PrepareWidths(f, &c), 0);
        // Exact comparison is meant below, so the expected value has to be computed in the same
        // types and the same order as the measured one.
        float got[sizeof text] = {};
        ASSERT_EQ(StringWidths(c, text, n, k.charset, got), 0);
        const FontSpec& fs = f->spec;
        const bool dgn = strncmp(fs.faceName, "DGN", 3) == 0;
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            if (text[i] == 0) {
                EXPECT_EQ(got[i], 0.0f);
                continue;
            }
            double w = 0;
            // A non-zero return means the font has no width for the code. The size's missing width
            // then stands in, scaled by the same factor c.u, and still gets the spacings.
            if (GlyphWidth(c, text[i], &fs, &w) != 0) w = c.size->missingWidth * c.u;
            // The width before already holds its character spacing, so only the word spacing is
            // added. Successive spaces build on each other: with a word spacing of 10.3, a byte of
            // width w is followed by spaces of w + 10.3 and w + 20.6. A space at index 0 has
            // nothing before it and follows the ordinary rule.
            if (text[i] == 32 && dgn && i > 0) w = got[i - 1] + fs.wordSpacing;
            else if (text[i] == 32) w += fs.charSpacing + fs.wordSpacing;
            else w += fs.charSpacing;
            EXPECT_EQ(got[i], float(w));
        }
    }
}

// The smallest case of the DGN rule: with no character spacing set, the space in "W I" must be
// exactly the W's width plus 10, whatever width the face gives a space.
TEST_F(Layout, DgnSpacesTakeTheWidthBeforeThem) {
    FontSpec s = Spec("Liberation Sans", 240.0f, 1);
    s.wordSpacing = 10.0f;
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    // As a DGN reader names its faces.
    snprintf(f->spec.faceName, sizeof f->spec.faceName, "DGN Font 3");
    float total = 0, per[3] = {};
    ASSERT_EQ(FNT_FontGetStringWids(f, "W I", 3, 1, &total, per), 0);
    EXPECT_FLOAT_EQ(per[1], per[0] + 10.0f);
}

// Collects what the glyph enumeration reports. Take is a plain static function, so the collector
// travels through the void pointer passed beside it. The box is copied, so nothing depends on how
// long the pointer stays valid, and the 0 it returns lets the walk go on to the next glyph.
struct Boxes {
    std::vector<GlyphBox> boxes;
    std::vector<int32_t> codes;
    static int32_t Take(void* c, int32_t code, int32_t, const GlyphBox* b) {
        static_cast<Boxes*>(c)->boxes.push_back(*b);
        static_cast<Boxes*>(c)->codes.push_back(code);
        return 0;
    }
};

// A toggle changes the font object itself, and the change outlives the call. The three calls
// therefore depend on their order: the %%u in the last one turns off what the first one turned on.
TEST_F(Layout, TogglesStayInTheFont) {
    Font f(Spec("Liberation Sans"));
    ASSERT_NE(f.f, nullptr);
    Boxes b;
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, 96, 0, 0, "%%uAB", 5, 36, Boxes::Take, &b), 0);
    // The toggle itself is not reported as a glyph; only the letters after it reach the callback.
    EXPECT_EQ(b.codes, (std::vector<int32_t>{'A', 'B'}));
    // The %%u state is kept in bits 4 to 6 of the flags, as 1 for on and 0 for off; %%o uses bit
    // 11.
    EXPECT_EQ((f->spec.flags >> 4) & 7, 1u);
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, 96, 0, 0, "%%o", 3, 36, Boxes::Take, &b), 0);
    EXPECT_TRUE(f->spec.flags & (1u << 11));
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, 96, 0, 0, "%%u", 3, 36, Boxes::Take, &b), 0);
    EXPECT_EQ((f->spec.flags >> 4) & 7, 0u);
}

// Tells apart three outcomes a caller has to handle: an empty text fails but still leaves the
// rectangle at the anchor, a text of breaks alone succeeds with the 0x7fffffff marker, and a font
// that cannot be measured fails.
TEST_F(Layout, MersOfEmptyFailedAndBreakOnlyTexts) {
    Font f(Spec("Liberation Sans"));
    ASSERT_NE(f.f, nullptr);
    const MPL_Point at{1000, 2000};
    MPL_Rect m{};
    EXPECT_EQ(FNT_FontCalcStringMer(f, 96, &at, "", 0, 1, &m), -1);
    EXPECT_EQ(m.x1, 1000);
    EXPECT_EQ(m.y2, 2000);
    // Success does not imply a usable rectangle: no glyph has touched it, so its edges hold
    // 0x7fffffff and must not be taken for coordinates.
    EXPECT_EQ(FNT_FontCalcStringMer(f, 96, &at, "\r\n", 2, 1, &m), 0);
    EXPECT_EQ(m.x1, 0x7fffffff);
    EXPECT_EQ(m.y2, 0x7fffffff);
    // A length of 0 means up to the terminating zero, so this measures both letters. That is also
    // why the empty literal above is empty and not merely of unstated length.
    ASSERT_EQ(FNT_FontCalcStringMer(f, 96, &at, "Hg", 0, 1, &m), 0);
    EXPECT_EQ(m.x1, 1000);
    EXPECT_LT(m.y1, 2000);   // top alignment: the text hangs below the point
    EXPECT_GT(m.y2, 2000);
    // A font whose row cannot be measured fails rather than answering an empty box.
    const int16_t row = f->row;
    f->row = 30000;
    EXPECT_EQ(FNT_FontCalcStringMer(f, 96, &at, "Hg", 2, 1, &m), -1);
    float w = 0;
    EXPECT_EQ(FNT_FontGetStringWidth(f, "Hg", 2, 1, &w), -1);
    // The font gets its own row back before it goes out of scope.
    f->row = row;
}

// Two lines separated by CR LF: each is reported once, with its byte count free of the break (2
// and 3 out of 7 bytes), and the second lies one line height further down.
TEST_F(Layout, LinesAdvanceDownAndAlign) {
    FontSpec s = Spec("Liberation Sans");
    s.hAlign = 2;
    s.vAlign = 24;
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    struct Line {
        double sx, sy, ox, oy, extent;
        int32_t bytes;
    };
    std::vector<Line> lines;
    // The callback captures nothing, which lets it convert to a plain function pointer; the vector
    // is reached through the void pointer instead.
    ASSERT_EQ(FNT_FontCalcStringInfo(f, 96, 0, 0, "ab\r\ncde", 7, 1,
                                     [](void* c, int32_t, double sx, double sy, double ox, double oy, double x,
                                        int32_t, const char*, int32_t n) {
                                         static_cast<std::vector<Line>*>(c)->push_back({sx, sy, ox, oy, x, n});
                                         return 0;
                                     },
                                     &lines),
              0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].bytes, 2);
    EXPECT_EQ(lines[1].bytes, 3);
    // The line height is truncated, not rounded: 240 * 96 * 2.8444444444 is a hair below 65536 and
    // becomes 65535. The tolerance of 1e-6 would not forgive the missing unit.
    const double H = int32_t(240 * 96 * 2.8444444444);
    EXPECT_NEAR(lines[1].oy - lines[0].oy, H, 1e-6);
    EXPECT_NEAR(lines[0].sx, -lines[0].extent, 1.0);   // right-aligned
}

#ifdef VX_HAVE_FREETYPE
// Sum of a string's advances in font units.
double FreeTypeAdvance(FT_Face face, const char* text) {
    double sum = 0;
    for (const char* p = text; *p; ++p) {
        FT_Fixed a = 0;
        // Without scaling the advance comes back in font units, free of hinting and pixel
        // rounding. The byte is used directly as a character code, which holds for the ASCII texts
        // passed in.
        FT_Get_Advance(face, FT_Get_Char_Index(face, uint8_t(*p)), FT_LOAD_NO_SCALE, &a);
        sum += double(a);
    }
    return sum;
}

TEST_F(Layout, WidthsMatchFreeTypeAdvances) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    const char* text = "Hello, World";
    struct Case {
        const char* face;
        const char* file;
    } const kCases[] = {{"Liberation Sans", kFaces[0]}, {"DejaVu Sans", kFaces[2]}};
    for (const Case& c : kCases) {
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, c.file, 0, &face), 0);
        Font f(Spec(c.face));
        ASSERT_NE(f.f, nullptr);
        // Makes sure the requested face was really found. A substitute would otherwise show up
        // only as a puzzling difference in widths.
        ASSERT_EQ(strncmp(f->spec.faceName, c.face, strlen(c.face)), 0) << f->spec.faceName;
        WidthContext w;
        ASSERT_EQ(PrepareWidths(f, &w), 0);
        // Widths come from whole-pixel advances at the enumeration height, kept in hundredths:
        // each may be half a pixel off there.
        const double em = (w.size->height - w.size->internalLeading) / 100.0;
        float ours = 0;
        ASSERT_EQ(FNT_FontGetStringWidth(f, text, int32_t(strlen(text)), 1, &ours), 0);
        // Font units become units of the font's height of 240: with 2048 units to the em, an
        // advance of 1024 is 120.
        const double theirs = FreeTypeAdvance(face, text) * 240.0 / face->units_per_EM;
        // The allowance is half a pixel for each character, turned into the same units. For these
        // 12 characters at an em of 96 pixels it would be 12 * 0.5 * 240 / 96 = 15.
        EXPECT_NEAR(ours, theirs, strlen(text) * 0.5 * 240.0 / em + 1e-3) << c.face;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

// Italic text is drawn in the italic face, so it is measured there too: its advances, not
// the slanted upright face's (Liberation Serif's italic "a" and "r" are an eighth wider).
TEST_F(Layout, ItalicWidthsAreTheItalicFacesAdvances) {
    const char* const file = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
    if (access(file, R_OK) != 0) GTEST_SKIP() << "missing " << file;
    // The italic face is added for this test alone. The link must exist before the folders are set
    // again, and both must come before a font is created, for the face to be found.
    ASSERT_EQ(symlink(file, (faces_ + "/LiberationSerif-Italic.ttf").c_str()), 0);
    os::font::SetFontFolders({faces_});
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    // Nearly every letter is an a or an r, the ones that differ between the faces, so the
    // differences add up over the text while the allowance stays at 11 * 0.5 * 2.5 = 13.75.
    const char* text = "aaaarrrr ar";
    const size_t n = strlen(text);
    for (const bool italic : {false, true}) {
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, italic ? file : kFaces[1], 0, &face), 0);
        FontSpec spec = Spec("Liberation Serif");
        spec.italic = italic ? -1 : 0;
        Font f(spec);
        ASSERT_NE(f.f, nullptr);
        float ours = 0;
        ASSERT_EQ(FNT_FontGetStringWidth(f, text, int32_t(n), 1, &ours), 0);
        std::vector<float> each(n);
        float total = 0;
        ASSERT_EQ(FNT_FontGetStringWids(f, text, int32_t(n), 1, &total, each.data()), 0);
        const double theirs = FreeTypeAdvance(face, text) * 240.0 / face->units_per_EM;
        // Whole pixels at an inch high: each width half a pixel of 96 off at most.
        EXPECT_NEAR(ours, theirs, n * 0.5 * 240.0 / 96 + 1e-3) << italic;
        EXPECT_NEAR(total, ours, 1e-3) << italic;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}
#endif

// The angles are in tenths of a degree, so 300 is 30 degrees. Both ends of every glyph's pen
// movement must lie on one straight line through the first pen position.
TEST_F(Layout, RotatedPensStayOnTheBaseline) {
    FontSpec s = Spec("Liberation Serif");
    s.escapement = s.orientation = 300.0f;
    Font f(s);
    ASSERT_NE(f.f, nullptr);
    Boxes b;
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, 300, 5000, 7000, "Raster 123", 10, 1, Boxes::Take, &b), 0);
    ASSERT_EQ(b.boxes.size(), 10u);
    // A unit vector along the baseline. Its y part is negated because y grows downward while the
    // angle turns the text upward.
    const double e = 30.0 * M_PI / 180, dx = std::cos(e), dy = -std::sin(e);
    const GlyphBox& first = b.boxes.front();
    for (const GlyphBox& g : b.boxes) {
        for (double px : {g.penStartX, g.penEndX}) {
            const double py = px == g.penStartX ? g.penStartY : g.penEndY;
            // The cross product with a unit vector is the distance from the baseline, so a pen may
            // stray by at most one unit, however far along the line it is.
            EXPECT_LE(std::fabs((px - first.penStartX) * dy - (py - first.penStartY) * dx), 1.0);
        }
    }
    EXPECT_GT(b.boxes.back().penEndX, first.penStartX);
    EXPECT_LT(b.boxes.back().penEndY, first.penStartY);   // y down: the baseline rises
}

// The rectangle every glyph box's corners give, truncated corner by corner: what a text's
// rectangle must be however the measuring gets there.
struct CornerMer {
    // The marker means that no glyph has been taken. Take replaces it before the first Grow;
    // otherwise the first corner would lower only x1 and y1 and leave the other two edges at the
    // marker.
    MPL_Rect m{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    bool chained = false;
    double endX = 0, endY = 0;
    void Grow(double x, double y) {
        // Truncation comes before the comparison and works on each coordinate by itself. Sizes or
        // differences truncated afterwards could land one unit away.
        const int32_t ix = Truncate(x), iy = Truncate(y);
        if (ix < m.x1) m.x1 = ix;
        else if (ix > m.x2) m.x2 = ix;
        if (iy < m.y1) m.y1 = iy;
        else if (iy > m.y2) m.y2 = iy;
    }
    static int32_t Take(void* c, int32_t, int32_t, const GlyphBox* b) {
        CornerMer& r = *static_cast<CornerMer*>(c);
        // When a glyph starts exactly where the last one ended, its two starting corners are taken
        // as already covered by that glyph's end corners. After a gap, such as the one a zero byte
        // leaves, the positions differ and the starting corners have to be added.
        bool counted = r.chained && b->penStartX == r.endX && b->penStartY == r.endY;
        if (r.m.x1 == 0x7fffffff) {
            // The rectangle begins as the pen's starting point, in the order x1, x2, y1, y2, so
            // that point lies inside it from the outset. The starting corners must still be added,
            // hence counted is cleared.
            r.m = {Truncate(b->penStartX), Truncate(b->penStartX), Truncate(b->penStartY), Truncate(b->penStartY)};
            counted = false;
        }
        if (!counted) {
            r.Grow(b->penStartX + b->upX, b->penStartY + b->upY);
            r.Grow(b->penStartX + b->downX, b->penStartY + b->downY);
        }
        r.Grow(b->penEndX + b->upX, b->penEndY + b->upY);
        r.Grow(b->penEndX + b->downX, b->penEndY + b->downY);
        r.chained = true;
        r.endX = b->penEndX, r.endY = b->penEndY;
        return 0;
    }
};

// Compares the direct rectangle with the one gathered from the glyph boxes, to the exact unit,
// over every combination of style, resolution, anchor and text. A resolution of 0 is one of the
// inputs.
TEST_F(Layout, MersEqualTheirGlyphCorners) {
    struct Style {
        float escapement, orientation, slant, widthFactor;
        int16_t hAlign, vAlign;
    };
    const Style styles[] = {
        {0, 0, 0, 1, 0, 0},   {0, 0, 0, 1, 2, 8},     {0, 0, 0, 1, 6, 6},      {0, 0, 0, -1, 0, 24},
        {0, 0, 150, 1, 0, 0}, {300, 300, 0, 1, 6, 0}, {900, 900, 0, 1, 0, 8},  {0, 0, 0, 1, 0, 0},
        // Turned and slanted lines, whose rectangles come from their pens' extremes.
        {1234, 1234, 0, 1, 0, 0}, {-450, -450, 75, 1, 2, 8}, {2700, 2700, -150, 0.5, 0, 24}, {1799, 1799, 0, -1, 6, 6},
    };
    // Anchors about zero, where a pen a hair off a whole number truncates toward zero, and
    // far out.
    const MPL_Point anchors[] = {{0, 0}, {-1, -1}, {1, 1}, {-4097, 12289}, {245802, -232}, {-2000000000, 2000000000}};
    // A zero byte moves the pen and draws nothing, leaving a gap between the glyphs taken.
    const std::string texts[] = {"note 123457", "Hg", "a\r\nbc\r\n\r\nlast line", "  spaced  ", "x",
                                 std::string("ab\0\0cd", 6), std::string("\0x\0", 3)};
    for (const Style& st : styles)
        for (const double r : {96.0, 200.0, 0.0}) {
            FontSpec s = Spec("Liberation Sans");
            s.escapement = st.escapement, s.orientation = st.orientation, s.slant = st.slant;
            s.widthFactor = st.widthFactor, s.hAlign = st.hAlign, s.vAlign = st.vAlign;
            Font f(s);
            ASSERT_NE(f.f, nullptr);
            for (const MPL_Point& at : anchors)
                for (const std::string& t : texts) {
                    const char* text = t.data();
                    // The size comes from the string object because some texts contain zero bytes;
                    // strlen would cut "ab\0\0cd" down to 2 of its 6 bytes.
                    const int32_t n = int32_t(t.size());
                    // A fresh collector for every text, since its rectangle only ever grows.
                    CornerMer want;
                    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, r, at.x, at.y, text, n, 1, CornerMer::Take, &want), 0);
                    MPL_Rect got{};
                    ASSERT_EQ(FNT_FontCalcStringMer(f, r, &at, text, n, 1, &got), 0);
                    EXPECT_EQ(std::vector<int32_t>({got.x1, got.x2, got.y1, got.y2}),
                              std::vector<int32_t>({want.m.x1, want.m.x2, want.m.y1, want.m.y2}))
                        << text << " at " << at.x << "," << at.y << " r " << r << " escapement " << st.escapement
                        << " slant " << st.slant << " align " << st.hAlign << "/" << st.vAlign;
                }
        }
    // Toggle codes change the font on the way and draw nothing.
    Font f(Spec("Liberation Sans"));
    ASSERT_NE(f.f, nullptr);
    const MPL_Point at{-3, 5};
    CornerMer want;
    // The text holds two %%u, so the font ends the walk in the state it began with and the
    // measurement below starts from the same flags.
    ASSERT_EQ(FNT_FontEnumStringGlyphs(f, 96, at.x, at.y, "%%uAB%%u C", 10, 36, CornerMer::Take, &want), 0);
    MPL_Rect got{};
    ASSERT_EQ(FNT_FontCalcStringMer(f, 96, &at, "%%uAB%%u C", 10, 36, &got), 0);
    EXPECT_EQ(std::vector<int32_t>({got.x1, got.x2, got.y1, got.y2}),
              std::vector<int32_t>({want.m.x1, want.m.x2, want.m.y1, want.m.y2}));
}

// The width of each byte of a single-byte set by the character rule: the font's width of its
// code (or the size's missing width), then the spacings, a DGN space taking the width before
// it.
std::vector<float> RuleWidths(const WidthContext& c, const uint8_t* t, int32_t n) {
    const FontSpec& s = c.font->spec;
    const bool dgn = strncmp(s.faceName, "DGN", 3) == 0;
    std::vector<float> out(size_t(n), 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        // A zero byte keeps width 0 and gets no spacing. A DGN space right after it would then be
        // as wide as the word spacing alone.
        if (t[i] == 0) continue;
        double w = 0;
        if (GlyphWidth(c, t[i], &s, &w) != 0) w = c.size->missingWidth * c.u;
        // Reads the rounded float stored for the byte before, not the double it came from, so an
        // exact comparison with the measured widths can hold.
        if (t[i] == 32 && dgn && i > 0) w = out[size_t(i - 1)] + s.wordSpacing;
        else if (t[i] == 32) w += s.charSpacing + s.wordSpacing;
        else w += s.charSpacing;
        out[size_t(i)] = float(w);
    }
    return out;
}

// Widths kept from one measurement to the next give what the character rule gives, for every
// font, size, spacing, set, rotation and alignment, when fonts take turns and when a font's
// width changes in place; and a text's rectangle stays its glyphs' corners.
TEST_F(Layout, KeptByteWidthsFollowTheCharacterRule) {
    struct Case {
        const char* face;   // as the font object names it (DGN and the wide italic faces)
        float height, charSpacing, wordSpacing, widthFactor;
        uint32_t flags;
        int32_t weight, italic;
        uint8_t charset;
    };
    // Neighbours that differ in one input only: the spacings, the sign of a zero.
    const Case fonts[] = {
        {"Liberation Sans", 240, 0, 0, 1, 0, 400, 0, 0},        {"Liberation Sans", 240, 0.7f, 2.9f, 1, 0, 400, 0, 0},
        {"Liberation Sans", 240, 0.7f, 5.5f, 1, 0, 400, 0, 0},  {"Liberation Sans", 240, 1.9f, 5.5f, 1, 0, 400, 0, 0},
        {"Liberation Serif", 90, 3.7f, -1.3f, 1, 0, 400, 0, 0},
        {"Liberation Mono", 1000, 0.5f, 2, 0.75f, 0, 400, 0, 1}, {"Arial", 240, 0.2f, 0.2f, 1, 0, 400, 1, 204},
        {"Arial", 240, 0.2f, 0.2f, 1, 0, 400, 0, 204},
        {"DGN Font 3", 240, 1.1f, 10.3f, 1, 0, 400, 0, 1},      {"Liberation Sans", 240, 0, 0, -1, 0, 400, 0, 0},
        {"Liberation Sans", 240, 0.7f, 2.9f, 1, 0x4, 400, 0, 0}, {"Liberation Serif", 240, 0, 0, 1, 0, 700, 0, 0},
        {"Liberation Sans", 240, -0.0f, 0, 1, 0, 400, 0, 39},   {"Liberation Mono", 240, 0, 0, 1, 0, 400, 0, 40},
    };
    const std::string texts[] = {"note 123457", "Hg\r\nW i\n\rlast", std::string("a\0b\0", 4),
                                 "  spaced  ", "\xE9\xF2\xFF\x7F\x01~", "\r\n", "x"};
    struct Style {
        float escapement, orientation, slant;
        int16_t hAlign, vAlign;
    };
    const Style styles[] = {{0, 0, 0, 0, 0}, {0, 0, 0, 2, 8}, {0, 0, 0, 6, 6}, {300, 300, 0, 0, 0}, {0, 0, 150, 6, 0}};
    const MPL_Point at{-4097, 12289};
    // In the second round each font is measured again after the 13 others have had their turn, so
    // widths kept for one of them and wrongly taken for another would show.
    for (int round = 0; round < 2; ++round)
        for (const Case& k : fonts) {
            FontSpec s = Spec("Liberation Sans", k.height, k.charset);
            s.charSpacing = k.charSpacing, s.wordSpacing = k.wordSpacing, s.widthFactor = k.widthFactor;
            s.flags = k.flags, s.weight = k.weight, s.italic = k.italic;
            Font f(s);
            ASSERT_NE(f.f, nullptr);
            snprintf(f->spec.faceName, sizeof f->spec.faceName, "%s", k.face);
            for (const std::string& text : texts) {
                SCOPED_TRACE(::testing::Message() << k.face << " " << k.height << " set " << int(k.charset) << " text "
                                                  << ::testing::PrintToString(text) << " round " << round);
                const auto* t = U(text.data());
                const int32_t n = int32_t(text.size());
                WidthContext c;
                ASSERT_EQ(PrepareWidths(f, &c), 0);
                const std::vector<float> want = RuleWidths(c, t, n);
                // The second pass repeats the call with nothing changed and must give the same
                // answer from whatever the first one kept.
                for (int again = 0; again < 2; ++again) {
                    // Starts at -1, a value that an unwritten entry would keep; zero bytes must be
                    // written as 0 as well.
                    std::vector<float> got(size_t(n), -1.0f);
                    ASSERT_EQ(StringWidths(c, t, n, k.charset, got.data()), 0);
                    EXPECT_EQ(got, want);
                }
                for (const Style& st : styles)
                    for (const double r : {96.0, 300.0, 0.0}) {
                        // Only placement changes here, in place and on the same font. The byte
                        // widths must not depend on it: the last style stays set when the next
                        // text is measured.
                        f->spec.escapement = st.escapement, f->spec.orientation = st.orientation;
                        f->spec.slant = st.slant, f->spec.hAlign = st.hAlign, f->spec.vAlign = st.vAlign;
                        CornerMer corners;
                        ASSERT_EQ(FNT_FontEnumStringGlyphs(f, r, at.x, at.y, text.data(), n, k.charset, CornerMer::Take,
                                                           &corners),
                                  0);
                        MPL_Rect got{};
                        ASSERT_EQ(FNT_FontCalcStringMer(f, r, &at, text.data(), n, k.charset, &got), 0);
                        EXPECT_EQ(std::vector<int32_t>({got.x1, got.x2, got.y1, got.y2}),
                                  std::vector<int32_t>({corners.m.x1, corners.m.x2, corners.m.y1, corners.m.y2}))
                            << "r " << r << " escapement " << st.escapement << " slant " << st.slant << " align "
                            << st.hAlign << "/" << st.vAlign;
                    }
            }
        }
    // A width changed in place in the font's first group is measured afresh, by the widths and
    // by the rectangle.
    Font f(Spec("Liberation Sans"));
    ASSERT_NE(f.f, nullptr);
    WidthContext c;
    ASSERT_EQ(PrepareWidths(f, &c), 0);
    WidthGroup* g = c.size->groups;
    ASSERT_NE(g, nullptr);
    // The change below writes straight into the group's table, so 'n' has to lie in this group and
    // the group must hold separate widths and not one fixed width.
    ASSERT_TRUE('n' >= g->first && 'n' <= g->last && g->kind != FNT_GROUP_FIXED && g->widths);
    const MPL_Point zero{0, 0};
    MPL_Rect before{}, after{};
    float w0[4] = {}, w1[4] = {};
    ASSERT_EQ(FNT_FontCalcStringMer(f, 300, &zero, "nnnn", 4, 1, &before), 0);
    // The total may be left out by passing null when only the widths are wanted.
    ASSERT_EQ(FNT_FontGetStringWids(f, "nnnn", 4, 1, nullptr, w0), 0);
    int16_t& slot = g->widths['n' - g->first];
    const int16_t old = slot;
    // Wider than before even if the old width was 0: 5000 becomes 10100. Nothing announces the
    // change, so the next measurement has to notice it by itself.
    slot = int16_t(old * 2 + 100);
    ASSERT_EQ(PrepareWidths(f, &c), 0);
    // Has to be worked out while the changed width is still in place, because RuleWidths reads the
    // same table.
    const std::vector<float> want = RuleWidths(c, U("nnnn"), 4);
    ASSERT_EQ(FNT_FontCalcStringMer(f, 300, &zero, "nnnn", 4, 1, &after), 0);
    ASSERT_EQ(FNT_FontGetStringWids(f, "nnnn", 4, 1, nullptr, w1), 0);
    slot = old;
    EXPECT_EQ(std::vector<float>(w1, w1 + 4), want);
    EXPECT_GT(w1[0], w0[0]);
    EXPECT_GT(after.x2 - after.x1, before.x2 - before.x1);
}

// A description of "Vx Kept Face" with every width of 32..126 the same, at a design height.
FontDescription KeptFace(int16_t height, int16_t width) {
    // Starting from zeros leaves the widths of codes outside 32 to 126 at 0.
    FontDescription d{};
    snprintf(d.faceName, sizeof d.faceName, "Vx Kept Face");
    d.kind = 1;
    d.height = height;
    // Ascent and descent share the whole height: 1000 splits into 750 and 250.
    d.ascent = int16_t(height * 3 / 4), d.descent = int16_t(height / 4), d.externalLeading = 0;
    d.missingWidth = d.averageWidth = width;
    d.first = 32, d.last = 126;
    // The table is indexed by the code itself, not by its distance from the first code.
    for (int c = 32; c <= 126; ++c) d.widths[c] = width;
    return d;
}

// What one measurement keeps for the next is not taken once the font, the call or the font
// list changed: each change, made between two measurements, gives the rectangle a
// measurement with nothing kept gives, and one that differs from the rectangle before.
TEST_F(Layout, ChangesBetweenMeasurementsAreSeenAtOnce) {
    ASSERT_EQ(FNT_DefineFont([] {
                  // Static so that the address is still valid after the lambda has returned.
                  static FontDescription d = KeptFace(1000, 500);
                  return &d;
              }()),
              0);
    struct Case {
        const char* what;
        // Makes the change; the font may be replaced (another object, maybe at the same address).
        std::function<void(FontObject*&, double& r)> change;
    };
    // Returns a bare font object that has to be destroyed by hand. Unlike the Font wrapper, this
    // lets a case replace the object during the test.
    auto freshFont = [](const char* face) {
        FontSpec s = Spec(face);
        return FNT_FontCreate(&s);
    };
    const Case kCases[] = {
        {"height in place", [](FontObject*& f, double&) { f->spec.height *= 2; }},
        {"width factor in place", [](FontObject*& f, double&) { f->spec.widthFactor = 1.5f; }},
        {"character spacing", [](FontObject*& f, double&) { f->spec.charSpacing = 40; }},
        {"word spacing", [](FontObject*& f, double&) { f->spec.wordSpacing = 90; }},
        {"ascent in place", [](FontObject*& f, double&) { f->ascent *= 3; }},
        {"vertical alignment", [](FontObject*& f, double&) { f->spec.vAlign = 8; }},
        {"resolution", [](FontObject*&, double& r) { r = 300; }},
        {"another font in its place",
         [&](FontObject*& f, double&) {
             // Destroyed before the new one is created, so the allocator may hand out the same
             // address again. Recognising a font by its address alone would then take the old
             // font's measurements for the new one's.
             FNT_FontDestroy(f);
             f = freshFont("Liberation Serif");
         }},
        {"the face defined again with another design height",
         [](FontObject*&, double&) {
             // Doubling the design height with the widths unchanged makes each character half as
             // wide for its height: 500 of 1000 becomes 500 of 2000.
             FontDescription d = KeptFace(2000, 500);
             // A fatal assertion needs a function returning void and leaves only this lambda, not
             // the test around it.
             ASSERT_EQ(FNT_DefineFont(&d), 0);
         }},
        {"the face defined again with other widths",
         [](FontObject*&, double&) {
             FontDescription d = KeptFace(1000, 800);
             ASSERT_EQ(FNT_DefineFont(&d), 0);
         }},
    };
    const char* const text = "kept a while";
    const MPL_Point at{4096, -8192};
    for (const char* face : {"Vx Kept Face", "Liberation Sans"})
        for (const Case& c : kCases) {
            SCOPED_TRACE(::testing::Message() << face << ": " << c.what);
            {
                // The last two cases leave the face defined differently, so every case starts by
                // defining it anew, before its font is created.
                FontDescription d = KeptFace(1000, 500);
                ASSERT_EQ(FNT_DefineFont(&d), 0);
            }
            FontObject* f = freshFont(face);
            ASSERT_NE(f, nullptr);
            double r = 96;
            MPL_Rect before{}, got{}, want{};
            // The glyphs one by one, as drawing walks them.
            auto glyphs = [&] {
                CornerMer corners;
                // A plain expectation, because this lambda returns a value and a fatal assertion
                // would not compile in it.
                EXPECT_EQ(FNT_FontEnumStringGlyphs(f, r, at.x, at.y, text, int32_t(strlen(text)), 1, CornerMer::Take,
                                                   &corners),
                          0);
                return corners.m;
            };
            // Twice, so that the second is measured from what the first kept.
            for (int i = 0; i < 2; ++i) {
                ASSERT_EQ(FNT_FontCalcStringMer(f, r, &at, text, 0, 1, &before), 0);
                glyphs();
            }
            c.change(f, r);
            ASSERT_NE(f, nullptr);
            // Must run before NoteFontChange, while anything kept from the earlier measurements
            // could still be taken by mistake.
            ASSERT_EQ(FNT_FontCalcStringMer(f, r, &at, text, 0, 1, &got), 0);
            const MPL_Rect gotGlyphs = glyphs();
            NoteFontChange();   // nothing kept counts any more
            ASSERT_EQ(FNT_FontCalcStringMer(f, r, &at, text, 0, 1, &want), 0);
            const auto v = [](const MPL_Rect& m) { return std::vector<int32_t>{m.x1, m.x2, m.y1, m.y2}; };
            EXPECT_EQ(v(got), v(want));
            // The second walk runs after the kept values were dropped, so it is the reference for
            // the walk made right after the change.
            EXPECT_EQ(v(gotGlyphs), v(glyphs()));
            // Changes of the defined face show only in its own fonts.
            if (strncmp(c.what, "the face", 8) != 0 || strcmp(face, "Vx Kept Face") == 0) EXPECT_NE(v(want), v(before));
            // Destroys whichever font f now points to; the case that swaps fonts has already
            // destroyed the first one.
            FNT_FontDestroy(f);
        }
}

} // namespace
