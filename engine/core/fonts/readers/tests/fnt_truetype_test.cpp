// TrueType data read from memory against FreeType: the outline points of simple and
// composite glyphs, and their rendering into a 1-bit context.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/readers/fnt_truetype.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "testsupport/temp_folders.h"

#ifdef VX_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "fonts/type1/tests/fnt_freetype_raster_testutil.h"
#endif

using namespace vx::fnt;

namespace {

// Feeds TrueType bytes held in memory to the checker, the table builder and the outline maker, and
// then to the reader that serves fonts out of a pool. The bytes come from installed fonts, from
// small fonts assembled field by field, or from a font written by a script. A font has to be built
// into a TrueTypeTables before an outline can be asked for, and the resulting records are unpacked
// into plain segments that can be compared with numbers or with FreeType's own. Tests skip when a
// font or tool they need is missing, and the FreeType comparisons exist only when the build has
// that library.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kUrw = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";

// A file that cannot be opened gives an empty vector rather than an error, which is why the tests
// check access to the path first.
std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A segment as FreeType's decomposition gives it: 'M' move, 'L' line, 'Q' conic.
struct Seg {
    // For 'M' and 'L' only index 0 is filled, with the point reached. For 'Q' index 0 is the
    // control point and index 1 the end.
    char kind;
    double x[2], y[2];
};

// The bytes are read lowest first and one at a time, so the pointer needs no alignment. The shifts
// are done on unsigned values because shifting a top byte of 0x80 or more in a signed int would
// overflow. Bytes 0, 0, 1, 0 give 65536, which is 1.0 in the 16.16 form that the callers divide
// down.
int32_t I32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }

// Our records in the same form: a quadratic record's implied midpoints made explicit.
std::vector<Seg> Segments(const uint8_t* o, int32_t n) {
    // The input is a row of contours. Each has a 16-byte head with its total length at byte 0 and
    // its start point at bytes 8 and 12, followed by curve records of a 4-byte head (kind, count)
    // and 8 bytes per point.
    std::vector<Seg> out;
    int32_t at = 0;
    while (at + 16 <= n) {
        const int32_t len = I32(o + at);
        // The length counts the head too, so anything under 16 is malformed, and a length of zero
        // would keep the loop on the same contour forever. A contour that runs past n ends the
        // walk, and the segments gathered so far are still returned.
        if (len < 16 || at + len > n) break;
        out.push_back({'M', {I32(o + at + 8) / 65536.0}, {I32(o + at + 12) / 65536.0}});
        for (int32_t c = at + 16; c + 4 <= at + len;) {
            const int32_t kind = U16(o + c), count = U16(o + c + 2);
            auto X = [&](int32_t k) { return I32(o + c + 4 + 8 * k) / 65536.0; };
            auto Y = [&](int32_t k) { return I32(o + c + 8 + 8 * k) / 65536.0; };
            if (kind == kCurveLine) {
                for (int32_t k = 0; k < count; ++k) out.push_back({'L', {X(k)}, {Y(k)}});
            } else {
                // In a quadratic record the last point is an end and those before it are controls,
                // so count points give count - 1 segments. Controls P0 and P1 with end P2 become a
                // curve by P0 to the middle of P0 and P1, then a curve by P1 to P2.
                for (int32_t k = 0; k + 1 < count; ++k) {
                    const bool last = k + 2 == count;
                    // Two neighbouring controls at x = 10 and x = 30 meet at an end of x = 20.
                    // Only the last segment takes its end straight from the record.
                    out.push_back({'Q', {X(k), last ? X(k + 1) : (X(k) + X(k + 1)) / 2},
                                   {Y(k), last ? Y(k + 1) : (Y(k) + Y(k + 1)) / 2}});
                }
            }
            // A curve record of three points takes 4 + 8 * 3 = 28 bytes.
            c += 4 + 8 * count;
        }
        at += len;
    }
    return out;
}

TEST(TrueTypeCheck, VersionAndTables) {
    if (access(kDejaVu, R_OK) != 0 || access(kUrw, R_OK) != 0) GTEST_SKIP() << "fonts missing";
    std::vector<uint8_t> tt = Slurp(kDejaVu), otf = Slurp(kUrw);
    EXPECT_EQ(TrueTypeCheck(tt.data(), uint32_t(tt.size()), 0), 1);
    EXPECT_EQ(TrueTypeCheck(otf.data(), uint32_t(otf.size()), 0), 0);   // "OTTO"
    EXPECT_EQ(TrueTypeCheck(otf.data(), uint32_t(otf.size()), 4), 0);
    // Eleven bytes are one short of the twelve that open an sfnt file, so the table directory
    // cannot even begin.
    std::vector<uint8_t> cut(tt.begin(), tt.begin() + 11);
    EXPECT_EQ(TrueTypeCheck(cut.data(), uint32_t(cut.size()), 4), 0);
    // "true" and other versions are refused.
    std::vector<uint8_t> other = tt;
    // Only the four version bytes change and the tables stay whole, so a refusal can come from
    // nothing but the version.
    memcpy(other.data(), "true", 4);
    EXPECT_EQ(TrueTypeCheck(other.data(), uint32_t(other.size()), 0), 0);
}

// Font files store the high byte first, the reverse of the outline records read by U16 and I32.
// Only the low 16 bits of v are written, so a negative number is passed as its two's complement:
// 0xFFCE for -50.
void Be16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); }
void Be32(std::vector<uint8_t>& b, uint32_t v) { Be16(b, v >> 16), Be16(b, v & 0xFFFF); }

// The six tables as one font file: the directory, then each table padded to four bytes.
std::vector<uint8_t> FontFile(const std::vector<uint8_t>& cmap, const std::vector<uint8_t>& glyf,
                              const std::vector<uint8_t>& head, const std::vector<uint8_t>& hhea,
                              const std::vector<uint8_t>& loca, const std::vector<uint8_t>& maxp) {
    // The entries stand in ascending order of their tags, as the sfnt format asks of a directory.
    struct T {
        const char* tag;
        const std::vector<uint8_t>* data;
    } tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"loca", &loca}, {"maxp", &maxp}};
    std::vector<uint8_t> out;
    // Version 1.0 and six tables, then the three binary search helper fields left at zero.
    Be32(out, 0x00010000), Be16(out, 6), Be16(out, 0), Be16(out, 0), Be16(out, 0);
    // The first table starts after the 12-byte header and six 16-byte directory entries, at byte
    // 108.
    uint32_t at = 12 + 16 * 6;
    for (const T& t : tables) {
        out.insert(out.end(), t.tag, t.tag + 4);
        // Each entry holds a checksum left at zero, the offset and the length. The length is the
        // unpadded one, while the next offset is rounded up: a head of 54 bytes is listed as 54
        // and moves the next table on by 56.
        Be32(out, 0), Be32(out, at), Be32(out, uint32_t(t.data->size()));
        at += uint32_t((t.data->size() + 3) & ~3u);
    }
    // Padding by the size of the whole file lands on the offsets worked out above only because the
    // first table starts at 108, a multiple of four. Both loops must walk the tables in the same
    // order.
    for (const T& t : tables) {
        out.insert(out.end(), t.data->begin(), t.data->end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// A font built byte by byte: glyph 0 a triangle, 'A' a glyph of zero contours, 'B' a
// composite that names itself, 'C' one whose component lies past loca.
std::vector<uint8_t> HandMadeFont() {
    auto be16 = Be16;
    auto be32 = Be32;
    // g0 to g3 become glyphs 0 to 3 in that order, and the map below counts on these numbers.
    std::vector<uint8_t> glyf, g0, g1, g2, g3;
    be16(g0, 1), be16(g0, 0), be16(g0, 0), be16(g0, 100), be16(g0, 100);   // one contour, bbox
    be16(g0, 2), be16(g0, 0);                                                // end point 2, no instructions
    // Flag 1 says on-curve and nothing else. With the short and repeat bits clear, every
    // coordinate that follows is a 16-bit difference from the point before.
    g0.insert(g0.end(), {1, 1, 1});                                          // three on-curve points, long deltas
    // The differences 0, 100 and -50 (0xFFCE) add up to x = 0, 100, 50.
    be16(g0, 0), be16(g0, 100), be16(g0, 0xFFCE);                            // x: 0, 100, 50
    be16(g0, 0), be16(g0, 0), be16(g0, 100);                                 // y: 0, 0, 100
    // A bare 10-byte header: a contour count of zero and an empty box, with no points behind it.
    be16(g1, 0), be16(g1, 0), be16(g1, 0), be16(g1, 0), be16(g1, 0);
    // A contour count of -1 marks a composite, whose component records follow the header.
    be16(g2, 0xFFFF), be16(g2, 0), be16(g2, 0), be16(g2, 0), be16(g2, 0);
    // Component flags of zero mean that the two arguments are single bytes and that no other
    // component follows. The second word is the glyph drawn, here this glyph's own number.
    be16(g2, 0), be16(g2, 2), g2.push_back(0), g2.push_back(0);              // itself, byte offsets
    be16(g3, 0xFFFF), be16(g3, 0), be16(g3, 0), be16(g3, 0), be16(g3, 0);
    be16(g3, 0), be16(g3, 40), g3.push_back(0), g3.push_back(0);             // glyph 40: past loca
    std::vector<uint8_t> loca;
    for (auto* g : {&g0, &g1, &g2, &g3}) {
        // The short form of loca stores half the byte offset, so every glyph has to begin at an
        // even one. The triangle takes 29 bytes and is padded to 30, which puts glyph 1 at the
        // stored value 15.
        if (g->size() % 2) g->push_back(0);
        be16(loca, uint32_t(glyf.size() / 2));
        glyf.insert(glyf.end(), g->begin(), g->end());
    }
    // One entry more than there are glyphs: a glyph's length is the distance to the next entry,
    // and the last glyph needs one as well.
    be16(loca, uint32_t(glyf.size() / 2));
    std::vector<uint8_t> head(54, 0), hhea(36, 0), maxp(6, 0), cmap;
    // 1000 is 0x03E8, stored as 0x03 and 0xE8. The loca format field stays zero with the rest of
    // the table, which selects the short form written above.
    head[18] = 1000 >> 8, head[19] = 1000 & 0xFF;   // unitsPerEm; short loca
    hhea[4] = 800 >> 8, hhea[5] = 800 & 0xFF, hhea[6] = 0xFF, hhea[7] = 0x38;   // 800, -200
    // Version 1.0 in the first four bytes, then a glyph count of 4 in the next two.
    maxp[0] = 0, maxp[1] = 1, maxp[5] = 4;
    // One subtable, for platform 3 and encoding 1 (Windows, Unicode), at byte 12: right after the
    // 4-byte cmap header and its single 8-byte record.
    be16(cmap, 0), be16(cmap, 1), be16(cmap, 3), be16(cmap, 1), be32(cmap, 12);
    be16(cmap, 4), be16(cmap, 32), be16(cmap, 0);   // format, length, language
    // Twice the segment count, so 4 for two segments, then the search helper fields.
    be16(cmap, 4), be16(cmap, 4), be16(cmap, 1), be16(cmap, 0);
    be16(cmap, 0x43), be16(cmap, 0xFFFF), be16(cmap, 0);   // ends, pad
    be16(cmap, 0x41), be16(cmap, 0xFFFF);                  // starts
    // A glyph is code plus delta modulo 65536. The delta of -64 sends 0x41 to 1, 0x42 to 2 and
    // 0x43 to 3; the closing segment's delta of 1 wraps 0xFFFF round to glyph 0.
    be16(cmap, uint32_t(1 - 0x41) & 0xFFFF), be16(cmap, 1);  // deltas
    be16(cmap, 0), be16(cmap, 0);                          // range offsets
    return FontFile(cmap, glyf, head, hhea, loca, maxp);
}

TEST(TrueTypeTables, ZeroContoursCyclesAndLocaPastItsEnd) {
    std::vector<uint8_t> font = HandMadeFont();
    ASSERT_EQ(TrueTypeCheck(font.data(), uint32_t(font.size()), 0), 1);
    TrueTypeTables t;
    // Ascent 750 and descent -250 span 1000 units, equal to this font's units per em, so
    // coordinates come out unscaled and can be compared with the numbers written into the glyph.
    ASSERT_EQ(TrueTypeBuild(font.data(), uint32_t(font.size()), 0, 750, -250, &t), 0);
    std::vector<uint8_t> zero(1024), out(1024);
    bool mapped = false;
    // Glyph 0 is not mapped by a code of its own here; 'A' (zero contours) draws it.
    const int32_t n = TrueTypeOutline(t, 'A', out.data(), 1024, &mapped);
    EXPECT_TRUE(mapped);
    ASSERT_GT(n, 0);
    std::vector<Seg> tri = Segments(out.data(), n);
    ASSERT_EQ(tri.size(), 4u);   // start, two lines, the closing line
    // Index 2 is the third corner, since index 0 holds the start. Its y is still positive because
    // the outline maker keeps the font's upward axis.
    EXPECT_DOUBLE_EQ(tri[2].x[0], 50);
    EXPECT_DOUBLE_EQ(tri[2].y[0], 100);
    // The composite naming itself and the one past loca end without drawing themselves.
    EXPECT_EQ(TrueTypeOutline(t, 'B', out.data(), 1024, &mapped), 0);
    EXPECT_TRUE(mapped);
    // The returned length is left open for a component past loca. What counts is that the call
    // comes back and that the code is still reported as mapped.
    TrueTypeOutline(t, 'C', out.data(), 1024, &mapped);
    EXPECT_TRUE(mapped);
    // Every cut of the data is read within its bounds.
    for (size_t cut = 12; cut < font.size(); cut += 7) {
        // Steps of 7 share no factor with the 2, 4 and 16-byte layout, so the cuts fall at
        // shifting places inside fields, entries and tables. A cut may build or be refused, and
        // either is accepted; codes are drawn only from tables that were built.
        TrueTypeTables c;
        if (TrueTypeBuild(font.data(), uint32_t(cut), 0, 750, -250, &c) == 0)
            for (uint16_t code : {uint16_t('A'), uint16_t('B'), uint16_t('C')}) TrueTypeOutline(c, code, out.data(), 1024, &mapped);
    }
}

// A font of the given glyphs after glyph 0 (the triangle), short loca, and a format 4 map of
// the given segments (first code, last code, delta) and the closing one.
struct Segment {
    // Both codes belong to the segment, so a single code has first equal to last.
    uint16_t first, last;
    int32_t delta;
};
// The same 29 bytes as glyph 0 of the hand-made font: seven header words, three flags and six
// coordinate differences.
std::vector<uint8_t> Triangle() {
    std::vector<uint8_t> g;
    for (uint32_t v : {1u, 0u, 0u, 100u, 100u, 2u, 0u}) Be16(g, v);
    g.insert(g.end(), {1, 1, 1});
    for (uint32_t v : {0u, 100u, 0xFFCEu, 0u, 0u, 100u}) Be16(g, v);
    return g;
}
// The caller's glyphs are numbered from 1 because the triangle goes in front, so the deltas and
// component numbers passed in must allow for that.
std::vector<uint8_t> BuiltFont(const std::vector<std::vector<uint8_t>>& glyphs, const std::vector<Segment>& given) {
    auto be16 = Be16;
    auto be32 = Be32;
    std::vector<uint8_t> glyf, loca;
    std::vector<std::vector<uint8_t>> all = {Triangle()};
    all.insert(all.end(), glyphs.begin(), glyphs.end());
    // Each glyph is taken by value, so the padding byte does not reach the caller's list. An empty
    // glyph adds nothing to glyf and leaves two equal loca entries, the usual way to store a glyph
    // without an outline.
    for (std::vector<uint8_t> g : all) {
        if (g.size() % 2) g.push_back(0);
        be16(loca, uint32_t(glyf.size() / 2));
        glyf.insert(glyf.end(), g.begin(), g.end());
    }
    be16(loca, uint32_t(glyf.size() / 2));
    std::vector<uint8_t> head(54, 0), hhea(36, 0), maxp, cmap;
    head[18] = 1000 >> 8, head[19] = 1000 & 0xFF;
    hhea[4] = 800 >> 8, hhea[5] = 800 & 0xFF, hhea[6] = 0xFF, hhea[7] = 0x38;
    // Version 0.5 of maxp consists of the version and the glyph count alone, so these six bytes
    // are the whole table.
    be32(maxp, 0x00005000), be16(maxp, uint32_t(all.size()));
    std::vector<Segment> segs = given;
    // Format 4 must end with a segment that reaches 0xFFFF. It is added here, so callers leave it
    // out of their list.
    segs.push_back({0xFFFF, 0xFFFF, 1});
    const uint32_t n = uint32_t(segs.size());
    be16(cmap, 0), be16(cmap, 1), be16(cmap, 3), be16(cmap, 1), be32(cmap, 12);
    // The length is 14 bytes of header, 2 of padding and four 16-bit values per segment. The field
    // has 16 bits, which limits n to 8189.
    be16(cmap, 4), be16(cmap, 16 + 8 * n), be16(cmap, 0);
    be16(cmap, 2 * n), be16(cmap, 0), be16(cmap, 0), be16(cmap, 0);
    for (const Segment& g : segs) be16(cmap, g.last);
    be16(cmap, 0);
    for (const Segment& g : segs) be16(cmap, g.first);
    for (const Segment& g : segs) be16(cmap, uint32_t(g.delta) & 0xFFFF);
    // Zero range offsets mean that the glyph comes from code plus delta alone, without a glyph
    // array.
    for (uint32_t i = 0; i < n; ++i) be16(cmap, 0);
    return FontFile(cmap, glyf, head, hhea, loca, maxp);
}

// A composite of the given glyphs at byte offsets (dx, dy).
std::vector<uint8_t> CompositeOf(const std::vector<std::pair<uint16_t, int8_t>>& parts) {
    std::vector<uint8_t> c = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i) {
        // Bit 0x20 announces another component, so the last part must be without it or the reading
        // would run on past the record.
        const uint16_t more = i + 1 < parts.size() ? 0x20 : 0;
        // Six bytes a part: flags, glyph number, and the part's one offset written twice, for both
        // directions.
        c.insert(c.end(), {uint8_t(more >> 8), uint8_t(more), uint8_t(parts[i].first >> 8), uint8_t(parts[i].first),
                           uint8_t(parts[i].second), uint8_t(parts[i].second)});
    }
    return c;
}

TEST(TrueTypeTables, OverlappingSegmentsMapEachCodeOnce) {
    // Hundreds of segments over every code. A code is the first segment's whose end reaches
    // it, as a search of the ends finds it: that segment maps it or, starting later, leaves it
    // unmapped.
    std::vector<Segment> segs = {{0x41, 0x42, 1 - 0x41}};
    // The first of these has delta 0 and maps each code to itself. It reaches as far as the other
    // 399, so they never win a code.
    for (int i = 0; i < 400; ++i) segs.push_back({0, 0xFFFE, i});
    // This one stands out of order behind segments that end later, so a search of the ends does
    // not arrive at it even for 0x20.
    segs.push_back({0x20, 0x30, 0});
    std::vector<uint8_t> font = BuiltFont({{}, {}}, segs);
    TrueTypeTables t;
    ASSERT_EQ(TrueTypeBuild(font.data(), uint32_t(font.size()), 0, 750, -250, &t), 0);
    // 65471 codes and one closing entry make 65472. Entries made per segment instead would come to
    // about 26 million.
    EXPECT_EQ(t.entries.size(), size_t(0xFFFF - 0x41 + 1) + 1);   // codes 0x41 on once, the closing entry
    // 0x41 and 0x42 belong to the first segment, and 0x43 is the first code to fall to the
    // identity one. 0x20 and 0x40 stop at the first segment, whose end reaches them but which
    // starts later, so they have no entry. Glyph numbers above the font's three glyphs are still
    // recorded.
    for (auto [code, glyph] : {std::pair<uint16_t, int32_t>{0x41, 1}, {0x42, 2}, {0x43, 0x43}, {0xFFFE, 0xFFFE},
                               {0xFFFF, 0}, {0x20, -1}, {0x40, -1}}) {
        const int32_t e = t.first[code];   // the code's own entry, the symbol range aside
        EXPECT_EQ(e < 0 ? -1 : int32_t(t.entries[size_t(e)].glyph), glyph) << code;
    }
}

TEST(TrueTypeTables, CompositesNamingOthersOverAndOverEndSoon) {
    // Glyph 1 places the triangle twice; 2 to 8 each name the next level 40 times, whose
    // drawing would enter 40^7 glyphs of 9: a triangle, or one that draws nothing.
    for (bool inked : {false, true}) {
        std::vector<std::vector<uint8_t>> glyphs = {CompositeOf({{0, 0}, {0, 50}})};
        // Level g names level g + 1, down to glyph 8 naming glyph 9. A full walk from glyph 2
        // would visit 40^7, about 164 thousand million, so the test finishes only if the walk is
        // cut short.
        for (uint16_t g = 2; g <= 8; ++g)
            glyphs.push_back(CompositeOf(std::vector<std::pair<uint16_t, int8_t>>(40, {uint16_t(g + 1), 1})));
        // The ten zero bytes are a header with zero contours. That case never fills the output
        // buffer, so something other than a full buffer has to stop the walk.
        glyphs.push_back(inked ? Triangle() : std::vector<uint8_t>(10, 0));
        std::vector<uint8_t> font = BuiltFont(glyphs, {{0x41, 0x42, 1 - 0x41}});
        TrueTypeTables t;
        ASSERT_EQ(TrueTypeBuild(font.data(), uint32_t(font.size()), 0, 1000, 0, &t), 0);
        std::vector<uint8_t> out(kOutlineBytes);
        bool mapped = false;
        const int32_t two = TrueTypeOutline(t, 0x41, out.data(), kOutlineBytes, &mapped);
        ASSERT_GT(two, 0);
        // A triangle gives four segments with its closing line, so the two placed copies give
        // eight.
        EXPECT_EQ(Segments(out.data(), two).size(), 8u);   // two triangles
        // Inked, the outline fills its buffer and is cut there; empty, the drawing is refused.
        const int32_t n = TrueTypeOutline(t, 0x42, out.data(), kOutlineBytes, &mapped);
        EXPECT_TRUE(mapped);
        if (inked) EXPECT_GT(n, kOutlineBytes - 100);
        else EXPECT_EQ(n, 0);
    }
}

#ifdef VX_HAVE_FREETYPE

// Receives the callbacks of FT_Outline_Decompose through its user pointer and builds the same list
// that Segments builds from our records. The scale must be set before decomposing, since each
// point is multiplied as it arrives. A callback returns 0 to let the walk continue.
struct FreeTypeSegments {
    std::vector<Seg> out;
    double scale;
    static FreeTypeSegments* Of(void* u) { return static_cast<FreeTypeSegments*>(u); }
    static int Move(const FT_Vector* t, void* u) {
        Of(u)->out.push_back({'M', {t->x * Of(u)->scale}, {t->y * Of(u)->scale}});
        return 0;
    }
    static int Line(const FT_Vector* t, void* u) {
        Of(u)->out.push_back({'L', {t->x * Of(u)->scale}, {t->y * Of(u)->scale}});
        return 0;
    }
    // FreeType also passes the implied points between two controls as explicit ends, so the two
    // lists can be compared one to one.
    static int Conic(const FT_Vector* c, const FT_Vector* t, void* u) {
        const double s = Of(u)->scale;
        Of(u)->out.push_back({'Q', {c->x * s, t->x * s}, {c->y * s, t->y * s}});
        return 0;
    }
    // TrueType outlines have no cubic curves. A nonzero result aborts the decomposition, and the
    // test's assertion on it then fails.
    static int Cubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; }
};

class TrueTypeAgainstFreeType : public ::testing::Test {
protected:
    void SetUp() override {
        if (FT_Init_FreeType(&lib_) != 0) GTEST_SKIP() << "no FreeType";
    }
    // This runs after a skip in SetUp too, hence the null test. It also releases a face left open
    // when an assertion ends a test early, because closing the library discards its faces.
    void TearDown() override {
        if (lib_) FT_Done_FreeType(lib_);
    }
    FT_Library lib_ = nullptr;
};

TEST_F(TrueTypeAgainstFreeType, OutlinesMatchFreeTypesPoints) {
    for (const char* path : {kDejaVu, kLiberation}) {
        if (access(path, R_OK) != 0) GTEST_SKIP() << "missing " << path;
        // FreeType reads a memory face from the caller's buffer without copying it, so data has to
        // stay alive and unchanged until FT_Done_Face.
        std::vector<uint8_t> data = Slurp(path);
        FT_Face face;
        ASSERT_EQ(FT_New_Memory_Face(lib_, data.data(), FT_Long(data.size()), 0, &face), 0);
        // A definition of ascent 750 and descent -250: font units times 1000 / unitsPerEm.
        TrueTypeTables t;
        ASSERT_EQ(TrueTypeBuild(data.data(), uint32_t(data.size()), 0, 750, -250, &t), 0) << path;
        // A font of 2048 units per em gets 1000 / 2048 = 0.488 definition units for each of its
        // own.
        const double scale = 1000.0 / face->units_per_EM;
        EXPECT_NEAR(t.scale, scale, 1e-6);
        std::vector<uint8_t> out(kOutlineBytes);
        for (uint32_t code : {uint32_t('A'), uint32_t('O'), uint32_t('g'), uint32_t('@'), 0xC1u /* Aacute */}) {
            bool mapped = false;
            const int32_t n = TrueTypeOutline(t, uint16_t(code), out.data(), kOutlineBytes, &mapped);
            ASSERT_TRUE(mapped);
            ASSERT_GT(n, 0) << path << " " << code;
            // y turned down, as the reader hands the outline on.
            GlyphMatrix down{65536, 0, 0, -65536};
            TransformOutline(out.data(), uint32_t(n), &down, 0, 0);
            std::vector<Seg> ours = Segments(out.data(), n);
            // Without scaling FreeType leaves the points in font units, so the one factor in
            // theirs.scale brings them to definition units.
            ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_SCALE), 0);
            FreeTypeSegments theirs{{}, scale};
            FT_Outline_Funcs f{FreeTypeSegments::Move, FreeTypeSegments::Line, FreeTypeSegments::Conic,
                               FreeTypeSegments::Cubic, 0, 0};
            ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &f, &theirs), 0);
            // FreeType's y points up while ours has just been turned down. The unused second y of
            // moves and lines is zero and stays zero.
            for (Seg& s : theirs.out) s.y[0] = -s.y[0], s.y[1] = -s.y[1];
            // The loop below indexes both lists by i, so unequal sizes have to end the test here.
            ASSERT_EQ(ours.size(), theirs.out.size()) << path << " " << code;
            for (size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(ours[i].kind, theirs.out[i].kind) << path << " " << code << " at " << i;
                const int pts = ours[i].kind == 'Q' ? 2 : 1;
                for (int k = 0; k < pts; ++k) {
                    // The tolerance is one definition unit, a thousandth of the em, which leaves
                    // room for rounding in the fixed-point scaling.
                    EXPECT_NEAR(ours[i].x[k], theirs.out[i].x[k], 1.0) << path << " " << code << " at " << i;
                    EXPECT_NEAR(ours[i].y[k], theirs.out[i].y[k], 1.0) << path << " " << code << " at " << i;
                }
            }
        }
        FT_Done_Face(face);
    }
}

constexpr int kPx = 48;
using rastertest::kH;
using rastertest::kW;
using rastertest::Edge;
using rastertest::Theirs;

// The matrix entries are 16.16 fixed point. For 48 pixels to 1000 units the factor 0.048 becomes
// 3145, and the negative sign on the last entry turns y down for the bitmap.
std::vector<uint8_t> Ours(std::vector<uint8_t> records, double toPixels) {
    const GlyphMatrix m{int32_t(toPixels * 65536), 0, 0, int32_t(-toPixels * 65536)};
    return rastertest::Ours(std::move(records), m);
}

TEST_F(TrueTypeAgainstFreeType, FilledAt48PixelsDiffersOnlyOnEdges) {
    for (const char* path : {kDejaVu, kLiberation}) {
        if (access(path, R_OK) != 0) GTEST_SKIP() << "missing " << path;
        std::vector<uint8_t> data = Slurp(path);
        FT_Face face;
        ASSERT_EQ(FT_New_Memory_Face(lib_, data.data(), FT_Long(data.size()), 0, &face), 0);
        // A width of 0 makes FreeType use the height for both directions.
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, kPx), 0);
        TrueTypeTables t;
        ASSERT_EQ(TrueTypeBuild(data.data(), uint32_t(data.size()), 0, 750, -250, &t), 0);
        std::vector<uint8_t> out(kOutlineBytes);
        for (uint32_t code : {uint32_t('A'), uint32_t('O'), uint32_t('g'), uint32_t('@'), 0xC1u}) {
            bool mapped;
            const int32_t n = TrueTypeOutline(t, uint16_t(code), out.data(), kOutlineBytes, &mapped);
            ASSERT_GT(n, 0);
            // Definition units to pixels: 48 px per em of 1000 units.
            std::vector<uint8_t> ours = Ours(std::vector<uint8_t>(out.begin(), out.begin() + n), kPx / 1000.0);
            // Hinting would move FreeType's points to the pixel grid, while our outline is drawn
            // as designed, so it is turned off.
            ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING), 0);
            std::vector<uint8_t> theirs = Theirs(lib_, &face->glyph->outline);
            int32_t inner = 0, ink = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    ink += theirs[size_t(y * kW + x)];
                    // Two fills may settle a border pixel differently, so a difference counts only
                    // where FreeType's own picture has no edge. A stroke or counter filled wrongly
                    // would show up there.
                    if (ours[size_t(y * kW + x)] != theirs[size_t(y * kW + x)] && !Edge(theirs, x, y)) ++inner;
                }
            // Two blank pictures would agree everywhere, so some ink is demanded first.
            EXPECT_GT(ink, 40) << path << " " << code;
            EXPECT_EQ(inner, 0) << path << " " << code;
        }
        FT_Done_Face(face);
    }
}

#endif

// ---- the reader over the pool --------------------------------------------------------

class TrueTypeReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("ttread"));
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folders_.dir().c_str());
        snprintf(spec.name, sizeof spec.name, "pool.fdb");
        pool_ = FNT_PoolCreate(&spec);
        ASSERT_NE(pool_, nullptr);
        // The pool's resources are looked at only after loading, and the reader can be fetched
        // only once they exist.
        PoolLoad(pool_);
        ASSERT_NE(pool_->resources, nullptr);
        reader_ = SetReader(pool_->resources, kTruetype);
    }
    void TearDown() override {
        // The pool stays null when SetUp fails before creating it.
        if (pool_) FNT_PoolDestroy(pool_);
    }
    // The data stored as a definition, then given to AddFont.
    void* Define(const char* face, std::vector<uint8_t>& data, uint32_t flags = 0) {
        FontDescription d{};
        snprintf(d.faceName, sizeof d.faceName, "%s", face);
        d.kind = kTruetype;
        // Height 1000 equals ascent less descent, the same 1000-unit square that the direct
        // TrueTypeBuild calls use.
        d.height = 1000;
        d.ascent = 750;
        d.descent = -250;
        d.missingWidth = d.averageWidth = 500;
        d.flags = flags | (1u << 10);
        // The description only points at the caller's bytes, so the vector has to outlive the
        // calls below.
        d.embedded = data.data();
        d.embeddedLength = uint32_t(data.size());
        // The pool stores the description first, then the reader parses the embedded data, and the
        // record is finally looked up by name. A failure in either of the first two steps gives
        // null, which the test with junk data relies on.
        if (StoreDescription(pool_, &d) != 0) return nullptr;
        if (TrueTypeReaderOps()->defineEmbedded(reader_, &d) != 0) return nullptr;
        return TrueTypeReaderOps()->findFont(reader_, face, 0);
    }
    int32_t Glyph(void* record, uint16_t code, int32_t* points, int32_t missing = 1) {
        // Two coordinates per point. The capacities go in through the same variables that bring
        // the counts back, so they have to be set again for every call.
        std::vector<int32_t> xy(2 * kPointCapacity), counts(64);
        int32_t pointCount = kPointCapacity, contours = 64;
        // The missing flag is passed by address but is this method's own copy, so a change made to
        // it does not reach the caller.
        const int32_t rc = TrueTypeReaderOps()->glyphOutline(reader_, record, nullptr, 0, 0, 1000.0, code, 0, xy.data(),
                                                             &pointCount, counts.data(), &contours, &missing, -1);
        *points = rc == 0 ? pointCount : 0;
        return rc;
    }
    vxtest::TempFolders folders_;
    FontPool* pool_ = nullptr;
    void* reader_ = nullptr;
};

TEST_F(TrueTypeReader, DefinedFontsDrawSpacesAndMissingCodes) {
    for (const char* path : {kDejaVu, kLiberation}) {
        if (access(path, R_OK) != 0) GTEST_SKIP() << "missing " << path;
        std::vector<uint8_t> data = Slurp(path);
        const std::string face = std::string("Memory ") + (strrchr(path, '/') + 1);
        void* f = Define(face.c_str(), data);
        ASSERT_NE(f, nullptr) << path;
        std::string lower = face;
        // The cast matters because tolower is undefined for negative values, which a plain char
        // above 127 can be.
        for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(TrueTypeReaderOps()->findFont(reader_, lower.c_str(), 0), f);
        int32_t points = 0;
        for (uint16_t code : {uint16_t('A'), uint16_t('O'), uint16_t('g'), uint16_t('@'), uint16_t(0xC1)}) {
            ASSERT_EQ(Glyph(f, code, &points), 0) << path << " " << code;
            EXPECT_GT(points, 3);
        }
        // A space is mapped and has no outline: no box. An unmapped code gets the box.
        EXPECT_EQ(Glyph(f, ' ', &points), -1);
        // A code from the private use area, which these fonts are expected to leave unmapped.
        ASSERT_EQ(Glyph(f, 0xE123, &points), 0);
        EXPECT_EQ(points, 5);   // the box: its start and four corners
        // With the missing flag at 0 the same code yields no box and reports failure.
        EXPECT_EQ(Glyph(f, 0xE123, &points, 0), -1);
    }
    // Data that are no TrueType give no record.
    std::vector<uint8_t> junk(200, 7);
    EXPECT_EQ(Define("Junk", junk), nullptr);
}

TEST_F(TrueTypeReader, SymbolFontDrawsItsPrivateCodesForLowCodes) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    const std::string path = folders_.dir() + "/sym.ttf";
    const std::string script =
        "import sys\n"
        "try:\n"
        "    from fontTools.fontBuilder import FontBuilder\n"
        "    from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
        "except ImportError:\n"
        "    sys.exit(3)\n"
        "fb = FontBuilder(1000, isTTF=True)\n"
        "fb.setupGlyphOrder(['.notdef', 'box', 'moved'])\n"
        "fb.setupCharacterMap({0xF041: 'box', 0xF043: 'moved'})\n"
        "p = TTGlyphPen(None)\n"
        "p.moveTo((100, 0)); p.lineTo((100, 700)); p.lineTo((600, 700)); p.lineTo((600, 0)); p.closePath()\n"
        "box = p.glyph()\n"
        "c = TTGlyphPen({'box': box})\n"
        "c.addComponent('box', (1, 0, 0, 1, 10, -20))\n"
        "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'box': box, 'moved': c.glyph()})\n"
        "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'box': (700, 100), 'moved': (700, 100)})\n"
        "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
        "fb.setupNameTable({'familyName': 'Sym', 'styleName': 'Regular'})\n"
        "fb.setupOS2()\n"
        "fb.setupPost()\n"
        "fb.save(sys.argv[1])\n";
    const std::string py = folders_.dir() + "/sym.py";
    FILE* s = fopen(py.c_str(), "w");
    ASSERT_NE(s, nullptr);
    fputs(script.c_str(), s);
    // The script must be closed, and so flushed to disk, before the interpreter opens it.
    fclose(s);
    const int rc = system(("/usr/bin/python3 '" + py + "' '" + path + "'").c_str());
    // The script exits with 3 when fontTools cannot be imported. This has to be tested before the
    // assertion below, which would turn a missing package into a failure.
    if (WEXITSTATUS(rc) == 3) GTEST_SKIP() << "no fontTools";
    ASSERT_EQ(rc, 0);
    std::vector<uint8_t> data = Slurp(path);
    void* f = Define("Sym Memory", data);
    ASSERT_NE(f, nullptr);
    int32_t points = 0;
    // The font maps only 0xF041 and 0xF043, so 0x41 succeeds only by way of 0xF000 + 0x41. The
    // missing flag is 0 so that the box for unmapped codes cannot pass for the glyph.
    ASSERT_EQ(Glyph(f, 0x41, &points, 0), 0);
    EXPECT_GE(points, 5);   // the square, closed
    ASSERT_EQ(Glyph(f, 0xF041, &points, 0), 0);
    // 0xF042 is not in the font's map either, so the symbol range does not help this code.
    EXPECT_EQ(Glyph(f, 0x42, &points, 0), -1);
    // A composite with byte offsets places its component there (the scale here is 1).
    TrueTypeTables t;
    ASSERT_EQ(TrueTypeBuild(data.data(), uint32_t(data.size()), 0, 750, -250, &t), 0);
    EXPECT_FLOAT_EQ(t.scale, 1.0f);
    std::vector<uint8_t> a(4096), b(4096);
    bool mapped;
    const int32_t na = TrueTypeOutline(t, 0x41, a.data(), 4096, &mapped);
    const int32_t nb = TrueTypeOutline(t, 0x43, b.data(), 4096, &mapped);
    ASSERT_GT(na, 0);
    // The composite holds nothing but the square, so moving it must leave the records as long as
    // they were.
    ASSERT_EQ(nb, na);
    std::vector<Seg> sa = Segments(a.data(), na), sb = Segments(b.data(), nb);
    ASSERT_EQ(sa.size(), sb.size());
    for (size_t i = 0; i < sa.size(); ++i) {
        // The corner at (100, 0) is expected at (110, -20). The square has straight sides only, so
        // index 0 covers every point.
        EXPECT_DOUBLE_EQ(sb[i].x[0], sa[i].x[0] + 10);
        EXPECT_DOUBLE_EQ(sb[i].y[0], sa[i].y[0] - 20);
    }
}

} // namespace
