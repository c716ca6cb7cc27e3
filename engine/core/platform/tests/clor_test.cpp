/*
 * Exercises the colour-map calls (creation, nearest search, ramps, adding and combining, default
 * palettes, lookup tables) and the translation of a colour for display. Maps come from
 * SEL_CLOR_Alloc or MapOf, are read back as 0xRRGGBB values through Colour and Colours, and go
 * back through SEL_CLOR_Free, which counts references. Several tests write coloursUsed, greyKind
 * or entries straight into the map first, because the calls take their range and direction from
 * those fields. Lookup tables are derived from the entries, so they are built once the colours are
 * in and are gone after a colour is added.
 */
#include <gtest/gtest.h>

#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

#include "../sel_colour_maps.h"

#include "os/bitmap.h"

#include <random>
#include <vector>

namespace {

// Fills a fresh map in list order, so a colour's place in the list serves as its expected index.
// The caller must free the map.
SEL_CLOR* MapOf(std::initializer_list<uint32_t> colours) {
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    for (uint32_t c : colours) SEL_CLOR_AddUniqueColour(m, c);
    return m;
}

// Leaves the flag byte out, so an entry marked as a system colour still compares equal to the
// plain colour: red 0xFF with green and blue 0 gives 0xFF0000.
uint32_t Colour(const SEL_CLOR_Entry& e) { return (e.red << 16) | (e.green << 8) | e.blue; }

// Reads the first coloursUsed entries only; whatever lies past them must not enter a comparison.
std::vector<uint32_t> Colours(const SEL_CLOR* m) {
    std::vector<uint32_t> v;
    for (int i = 0; i < m->coloursUsed; ++i) v.push_back(Colour(m->entries[i]));
    return v;
}

} // namespace

TEST(ColourMaps, CreationReferencesAndDepth) {
    // The request sets the depth but not the room: 2 colours give 1 bit, yet the capacity comes
    // out as 256.
    SEL_CLOR* two = SEL_CLOR_Alloc(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->bits, 1);
    EXPECT_NE(two->entries, nullptr);
    EXPECT_EQ(two->coloursUsed, 0);
    EXPECT_EQ(two->capacity, 256);
    // 257 is the first count that 8 bits cannot index: the map turns 24 bits deep, keeps the
    // requested capacity and has no entry array, so code that walks entries must allow for null.
    SEL_CLOR* deep = SEL_CLOR_Alloc(257);
    EXPECT_EQ(deep->bits, 24);
    EXPECT_EQ(deep->entries, nullptr);
    EXPECT_EQ(deep->capacity, 257);
    // 16777217 is 2^24 + 1, one more than the number of colours 24 bits can tell apart.
    EXPECT_EQ(SEL_CLOR_Alloc(16777217), nullptr);
    EXPECT_EQ(SEL_CLOR_GetNumBits(nullptr), 1);
    EXPECT_EQ(SEL_CLOR_GetNumBits(two), 1);
    EXPECT_EQ(SEL_CLOR_GetNumBits(deep), 24);
    EXPECT_EQ(SEL_CLOR_Build15BitHistogram(two), -1);
    EXPECT_EQ(SEL_CLOR_Test_Greyscale(deep), 1);
    // A second reference is taken by hand, so two frees are needed: the first answers 2 and leaves
    // the map alive, the second answers 0 and ends it.
    ++deep->refCount;
    EXPECT_EQ(SEL_CLOR_Free(deep), 2);
    EXPECT_EQ(SEL_CLOR_Free(deep), 0);
    EXPECT_EQ(SEL_CLOR_Free(nullptr), 0);
    SEL_CLOR_Free(two);
}

TEST(ColourMaps, NearestColour) {
    SEL_CLOR* bw = MapOf({0x000000, 0xFFFFFF});
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(bw, 0xFEFEFE, 0), 1);
    // In plain squared distance black is 3 * 128^2 = 49152 away and white 3 * 127^2 = 48387, so
    // white would win by a hair; the extra 4096 lifts it to 52483 and index 0 is chosen.
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(bw, 0x808080, 0), 0);   // white pays 4,096
    // Through a platform palette the plain distance decides.
    VXHANDLE pal = SEL_GetPaletteWIN(bw);
    ASSERT_NE(pal, 0u);
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(bw, 0x808080, pal), 1);
    os::bitmap::DeleteObject(pal);
    SEL_CLOR* rgb = MapOf({0xFF0000, 0x00FF00, 0x0000FF});
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(rgb, 0x1010F0, 0), 2);
    pal = SEL_GetPaletteWIN(rgb);
    // With red and blue swapped 0x1010F0 would read 0xF01010, which lies nearest to red at index
    // 0, so index 2 shows that map and palette agree on the channel order.
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(rgb, 0x1010F0, pal), 2) << "red and blue in the platform's order";
    os::bitmap::DeleteObject(pal);
    // A map made for 300 colours has no entries to search. With greyKind 1 the index is the grey
    // level itself, 0x80 giving 128; with greyKind 0 the answer falls back to 0.
    SEL_CLOR* grey = SEL_CLOR_Alloc(300);
    grey->greyKind = 1;
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(grey, 0xFFFFFF, 0), 255);
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(grey, 0x808080, 0), 128);
    grey->greyKind = 0;
    EXPECT_EQ(SEL_CLOR_GetNearestIndex(grey, 0x808080, 0), 0);
    EXPECT_EQ(SEL_CLOR_SnapToSystemRGB(0xF00808), 0xFF0000u);
    EXPECT_EQ(SEL_CLOR_SnapToSystemRGB(0x808080), 0x808080u);
    // 0x7A is 122, 6 short of 0x80, so it snaps up to the half-bright red, while 0xF0 above is
    // nearer to 0xFF and its small green and blue drop to 0.
    EXPECT_EQ(SEL_CLOR_SnapToSystemRGB(0x7A0000), 0x800000u);
    for (SEL_CLOR* m : {bw, rgb, grey}) SEL_CLOR_Free(m);
}

TEST(ColourMaps, RampsGreyTestAndInversion) {
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    // The ramp is laid over the used entries, so the count has to be set before the call. With 256
    // entries from black to white the step is exactly 1 and entry 77 holds 77, or 0x4D, in its
    // three channels.
    m->coloursUsed = 256;
    ASSERT_EQ(SEL_CLOR_SetContinuosColours(m, 0x000000, 0xFFFFFF, 1), 0);
    EXPECT_EQ(Colour(m->entries[77]), 0x4D4D4Du);
    EXPECT_EQ(SEL_CLOR_Test_Greyscale(m), 1);
    EXPECT_EQ(m->greyKind, 1);
    SEL_CLOR_Invert(m);
    EXPECT_EQ(m->greyKind, 2);
    EXPECT_EQ(m->inverted, 1);
    // Multiplying by 0x010101 copies one level into the three channels: entry 0 must now be 255 *
    // 0x010101 = 0xFFFFFF.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(Colour(m->entries[i]), (255u - i) * 0x010101u) << i;
    // Cleared so that the test has to find the direction from the entries; a falling ramp is kind
    // 2, a rising one kind 1.
    m->greyKind = 0;
    EXPECT_EQ(SEL_CLOR_Test_Greyscale(m), 1);
    EXPECT_EQ(m->greyKind, 2);

    // Weighted steps shrink toward the end: weights 0, 3, 5, 6 of 6.
    m->coloursUsed = 4;
    // The red channel is 255 * 3 / 6 = 127 (0x7F), then 255 * 5 / 6 = 212 (0xD4) after truncation,
    // then the full 255.
    ASSERT_EQ(SEL_CLOR_SetContinuosColours(m, 0x000000, 0xFF0000, 0), 0);
    EXPECT_EQ(Colours(m), (std::vector<uint32_t>{0x000000, 0x7F0000, 0xD40000, 0xFF0000}));
    EXPECT_EQ(m->greyKind, 0);
    // Sixteen entries give a step of 255 / 15 = 17: still grey, but the index no longer equals the
    // level.
    m->coloursUsed = 16;
    SEL_CLOR_SetContinuosColours(m, 0, 0xFFFFFF, 1);
    EXPECT_EQ(SEL_CLOR_Test_Greyscale(m), 0) << "only a ramp of step 1 counts";
    // One entry or none: no division by zero.
    for (int n : {0, 1}) {
        m->coloursUsed = n;
        EXPECT_EQ(SEL_CLOR_SetContinuosColours(m, 0x123456, 0xFFFFFF, 1), 0);
        EXPECT_EQ(SEL_CLOR_SetContinuosColours(m, 0x123456, 0xFFFFFF, 0), 0);
    }
    EXPECT_EQ(Colour(m->entries[0]), 0x123456u);
    SEL_CLOR* deep = SEL_CLOR_Alloc(1000);
    EXPECT_EQ(SEL_CLOR_SetContinuosColours(deep, 0, 0xFFFFFF, 1), -1);
    SEL_CLOR_Free(deep);
    SEL_CLOR_Free(m);
}

TEST(ColourMaps, AddingCombiningAndShades) {
    // 0x83 and 0x80 share the top six bits 100000, so the second colour counts as present and the
    // call succeeds without adding. 0x84 is 100001 and takes a new entry, which 0x87 then matches.
    SEL_CLOR* m = MapOf({0x838383});
    EXPECT_EQ(SEL_CLOR_AddColour(m, 0x808080), 0);
    EXPECT_EQ(m->coloursUsed, 1) << "equal on the top 6 bits";
    EXPECT_EQ(SEL_CLOR_AddColour(m, 0x848484), 0);
    EXPECT_EQ(m->coloursUsed, 2);
    EXPECT_EQ(SEL_CLOR_IsColourPresent(m, 0x878787), 1);
    // Only the count is raised, which is enough to make the map look full to the adder.
    m->coloursUsed = 256;
    EXPECT_EQ(SEL_CLOR_AddUniqueColour(m, 0x123456), -1);
    EXPECT_EQ(SEL_CLOR_AddColour(nullptr, 0), -1);
    SEL_CLOR_Free(m);

    SEL_CLOR* a = MapOf({0xFF0000, 0x0000FF});
    SEL_CLOR* b = MapOf({0xFF0000, 0x0000FF});
    // The two maps hold the same colours, so the union keeps one copy of each in the order of the
    // first map, far below the limit of 200.
    SEL_CLOR* c = SEL_CLOR_Combine(a, b, 200);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Colours(c), (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
    SEL_CLOR_Free(c);
    SEL_CLOR_Free(a);
    SEL_CLOR_Free(b);
    // Over the maximum the colour nearest to a kept one goes first, unless it is a
    // system colour.
    a = MapOf({0x000000, 0xFFFFFF, 0x808080});
    b = MapOf({0x848484});
    c = SEL_CLOR_Combine(a, b, 3);
    EXPECT_EQ(Colours(c), (std::vector<uint32_t>{0x000000, 0x848484, 0xFFFFFF}));
    SEL_CLOR_Free(c);
    // With 0x808080 protected another colour has to go: white is 123 a channel from 0x848484 and
    // black 132, and it is white that is dropped.
    a->entries[2].flag = SEL_CLOR_SYSTEM_COLOUR;
    c = SEL_CLOR_Combine(a, b, 3);
    EXPECT_EQ(Colours(c), (std::vector<uint32_t>{0x000000, 0x848484, 0x808080}));
    SEL_CLOR_Free(c);
    SEL_CLOR* none = SEL_CLOR_Alloc(256);
    EXPECT_EQ(SEL_CLOR_Combine(none, nullptr, 10), nullptr);
    for (SEL_CLOR* x : {a, b, none}) SEL_CLOR_Free(x);

    EXPECT_EQ(SEL_CLOR_GetShadeOf(0x804020, 50), 0x402010u);
    // The low byte 0x32 is the percentage, 50; the top byte 0x07 is carried over into the result.
    EXPECT_EQ(SEL_CLOR_GetShadeOf(0x804020, 0x07000032), 0x07402010u);
    // 0x80 * 3 is 384 and is held at 255, while 0x40 * 3 = 0xC0 and 0x20 * 3 = 0x60 still fit.
    EXPECT_EQ(SEL_CLOR_GetShadeOf(0x804020, 300), 0xFFC060u) << "channels stay in their byte";
    uint32_t out = 0;
    EXPECT_EQ(SEL_CLOR_EGFtoSEL2(0xAB123456, &out), 0x123456u);
    EXPECT_EQ(out, 0x123456u);
}

// Presence is equality on the top six bits of each channel, the entry's flag byte aside, among
// the used entries only: every position of maps of one to nine colours (whole groups of four
// and the ones after), and the entry just past the used ones.
TEST(ColourMaps, PresenceLooksAtEveryUsedEntryAndNoOther) {
    for (int used = 1; used <= 9; ++used) {
        SEL_CLOR* m = SEL_CLOR_Alloc(256);
        // Runs to used inclusive, so the entry just past the used ones holds a real colour that a
        // search going one too far would find.
        for (int i = 0; i <= used; ++i) {
            const uint32_t c = 0x101010u * uint32_t(i + 1);
            // Three equal channels make the order of the fields irrelevant, and the alternating
            // flag shows that the fourth byte takes no part in the match.
            m->entries[i] = SEL_CLOR_Entry{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(i % 2 ? 0xFF : 0)};
        }
        m->coloursUsed = used;
        for (int i = 0; i <= used; ++i) {
            const uint32_t c = 0x101010u * uint32_t(i + 1);
            const int want = i < used ? 1 : 0;
            EXPECT_EQ(SEL_CLOR_IsColourPresent(m, c), want) << used << " " << i;
            EXPECT_EQ(SEL_CLOR_IsColourPresent(m, c | 0x030303u), want) << "low two bits " << used << " " << i;
            EXPECT_EQ(SEL_CLOR_IsColourPresent(m, c | 0xFF000000u), want) << "top byte " << used << " " << i;
            // These are the lowest compared bits of the three channels. Flipping one turns 0x10
            // into 0x14, and since stored channels are multiples of 0x10 no entry can match.
            for (uint32_t bit : {0x04u, 0x0400u, 0x040000u})
                EXPECT_EQ(SEL_CLOR_IsColourPresent(m, c ^ bit), 0) << "bit " << bit << " " << used << " " << i;
        }
        SEL_CLOR_Free(m);
    }
}

TEST(ColourMaps, DefaultPalettesAndCopies) {
    SEL_CLOR* stock = SEL_CLOR_GetDefaultPalette();
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->coloursUsed, 20);
    EXPECT_EQ(stock->defaultPalette, 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(stock->entries[i].flag, SEL_CLOR_SYSTEM_COLOUR);
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    SEL_CLOR_SetDefault(m, 1);
    EXPECT_EQ(m->coloursUsed, 16);
    EXPECT_EQ(Colour(m->entries[3]), 0xFF0000u);
    EXPECT_EQ(Colour(m->entries[15]), 0xFFFFFFu);
    SEL_CLOR_SetDefault(m, 4);
    EXPECT_EQ(Colours(m), (std::vector<uint32_t>{0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00,
                                                 0xFF00FF, 0xFFFFFF}));
    SEL_CLOR_SetDefault(m, 3);
    EXPECT_EQ(m->bits, 8);
    EXPECT_EQ(m->coloursUsed, 255);
    EXPECT_EQ(SEL_CLOR_IsColourPresent(m, 0x2C5687), 1);
    EXPECT_EQ(SEL_CLOR_IsColourPresent(m, 0x101010), 1);
    m->coloursUsed = 5;
    // Kind 2 grey runs from greyKind and the count already in the map: five entries falling from
    // white by 63.75 give 255, 191, 127, 63 and 0 after truncation.
    m->greyKind = 2;
    SEL_CLOR_SetDefault(m, 2);
    EXPECT_EQ(Colours(m), (std::vector<uint32_t>{0xFFFFFF, 0xBFBFBF, 0x7F7F7F, 0x3F3F3F, 0x000000}));

    SEL_CLOR_Build15BitHistogram(m);   // a built-in palette gets the 12-bit table
    EXPECT_EQ(m->lookupKind, 2);
    SEL_CLOR* d = SEL_CLOR_Duplicate(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SEL_CLOR_ComparePal(m, d), 1);
    EXPECT_EQ(memcmp(d->lookup, m->lookup, 4096), 0);
    // One low bit is enough for the comparison, which is exact where the presence test looks at
    // six bits. The change stays in the copy, so the two maps do not share entries.
    d->entries[1].red ^= 1;
    EXPECT_EQ(SEL_CLOR_ComparePal(m, d), 0);
    SEL_CLOR_SetDefault(m, 99);
    EXPECT_EQ(m->lookup, nullptr);
    for (SEL_CLOR* x : {stock, m, d}) SEL_CLOR_Free(x);
    EXPECT_EQ(SEL_CLOR_Duplicate(nullptr), nullptr);
}

// Every cell of both lookup tables against a plain search written out here.
TEST(ColourMaps, LookupTablesEqualABruteForceSearch) {
    std::mt19937 rng(7);
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    for (int i = 0; i < 200; ++i) SEL_CLOR_AddUniqueColour(m, rng() & 0xFFFFFF);
    // White is put in so that its surcharge plays a part in the expected table.
    SEL_CLOR_AddUniqueColour(m, 0xFFFFFF);
    ASSERT_EQ(SEL_CLOR_Build15BitHistogram(m), 0);
    ASSERT_EQ(m->lookupKind, 1);
    // Differences are halved with truncation before squaring, and a tie keeps the lower index. The
    // largest sum, 3 * 127^2 + 4096 = 52483, stays below the starting 0xFFFF, so some entry is
    // always picked.
    auto halved = [&](int r, int g, int b) {
        int best = 0, bestD = 0xFFFF;
        for (int i = 0; i < m->coloursUsed; ++i) {
            const SEL_CLOR_Entry& e = m->entries[i];
            int dr = (e.red - r) / 2, dg = (e.green - g) / 2, db = (e.blue - b) / 2;
            int d = dr * dr + dg * dg + db * db;
            if (d && e.red == 255 && e.green == 255 && e.blue == 255) d += 4096;
            if (d < bestD) bestD = d, best = i;
        }
        return best;
    };
    // A cell holds 5 bits a channel and is measured at the middle of its 8-wide range: 31 becomes
    // 252. The first and last cells are left out because they stand for pure black and pure white,
    // compared below.
    for (int cell = 1; cell < 32767; ++cell)
        ASSERT_EQ(m->lookup[cell], halved(((cell >> 10) & 31) * 8 + 4, ((cell >> 5) & 31) * 8 + 4, (cell & 31) * 8 + 4))
            << cell;
    EXPECT_EQ(m->lookup[0], halved(0, 0, 0));
    EXPECT_EQ(m->lookup[32767], halved(255, 255, 255));
    EXPECT_EQ(SEL_CLOR_GetNumBits(m), 24);

    SEL_CLOR_AddUniqueColour(m, 0x010203);   // entries changed: the table goes
    EXPECT_EQ(m->lookup, nullptr);
    ASSERT_EQ(SEL_CLOR_Build12BitHistogram(m), 0);
    ASSERT_EQ(m->lookupKind, 2);
    for (int cell = 0; cell < 4096; ++cell) {
        // Multiplying by 17 spreads 0 to 15 over the full 0 to 255, so cell 0x0F0 is pure green.
        // This table uses plain distances, with no halving and no surcharge for white.
        int r = ((cell >> 8) & 15) * 17, g = ((cell >> 4) & 15) * 17, b = (cell & 15) * 17;
        int best = 0;
        long bestD = -1;
        for (int i = 0; i < m->coloursUsed; ++i) {
            const SEL_CLOR_Entry& e = m->entries[i];
            long d = (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
            if (bestD < 0 || d < bestD) bestD = d, best = i;
        }
        ASSERT_EQ(m->lookup[cell], best) << cell;
    }
    size_t objects = os::bitmap::ObjectCount();
    SEL_CLOR_Free(m);
    EXPECT_EQ(os::bitmap::ObjectCount(), objects) << "the palette made for the search is gone";
}

namespace {
// Holds just the settings the cases vary; they are copied one by one over an initialised SEL_DSP,
// which keeps its defaults for the rest.
struct FakeDsp {
    int32_t mode, overrideOn;
    uint32_t overrideColour;
    int32_t threshold;
};
} // namespace

TEST(ColourMaps, DisplayTranslation) {
    const uint32_t W = 0xFFFFFF, K = 0;
    // In mode 2 a colour has red and blue exchanged and 0x02 in the top byte, 0x123456 giving
    // 0x02563412, but pure black and white trade places. An override replaces other colours and
    // leaves black to turn white. In mode 8197 pure red becomes grey level 0x4C, 76, about 30
    // percent of 255.
    struct Case {
        FakeDsp dsp;
        uint32_t colour;
        uint32_t want;
    } cases[] = {
        {{2, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0, W},
        {{2, 0, SEL_CLOR_NO_OVERRIDE, 128}, W, K},
        {{2, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0x123456, 0x02563412},
        {{1, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0x123456, K},
        {{20481, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0, W},
        {{4097, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0, K},
        {{4097, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0x123456, W},
        {{4098, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0, 0x02000000},
        {{4098, 0, SEL_CLOR_NO_OVERRIDE, 128}, W, 0x02FFFFFF},
        {{8193, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0xC0C0C0, W},
        {{8193, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0x404040, K},
        {{16385, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0xC0C0C0, K},
        {{16385, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0, K},
        {{8197, 0, SEL_CLOR_NO_OVERRIDE, 128}, 0xFF0000, 0x4C4C4C},
        {{16393, 0, SEL_CLOR_NO_OVERRIDE, 128}, W, K},
        {{2, 1, 0x00FF00, 128}, 0x123456, 0x0200FF00},
        {{2, 1, 0x00FF00, 128}, 0, W},
        {{2, 1, SEL_CLOR_NO_OVERRIDE, 128}, 0x123456, 0x02563412},
    };
    for (const Case& c : cases) {
        SEL_DSP dsp;
        SEL_InitDSP(&dsp);
        dsp.colourMode = c.dsp.mode;
        dsp.overrideSwitch = c.dsp.overrideOn;
        dsp.overrideColour = c.dsp.overrideColour;
        dsp.greyThreshold = c.dsp.threshold;
        EXPECT_EQ(SEL_CLOR_XlatCOLOURtoGUI(c.colour, &dsp), c.want) << c.dsp.mode << " " << std::hex << c.colour;
    }
    EXPECT_EQ(SEL_CLOR_XlatCOLOURtoGUI(0x123456, nullptr), 0x02563412u);
    SEL_DSP fresh;
    SEL_InitDSP(&fresh);   // colour mode 2, no override
    EXPECT_EQ(SEL_CLOR_XlatCOLOURtoGUI(0x123456, &fresh), 0x02563412u);
}
