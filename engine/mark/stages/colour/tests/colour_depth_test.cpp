// Depth and palette stages against netpbm, numpy and their exact arithmetic.
#include "colour_testutil.h"

using namespace colourtest;
using namespace marktest;

namespace {

// Drives the stages through RunStages, which feeds them lines and collects the result in a Sink,
// and compares that with a peer's output or with bytes worked out by hand. Peer results come from
// pamditherbw or from files written by the Peers() commands into a temporary directory. Refusals
// are mostly checked by calling an opener on a Head of a given form, without running lines. Each
// test owns its colour maps and frees them after the pipe has finished, because stages read them,
// and some fill them, through the pointer they were given.
const char* kSample = "/usr/libexec/installed-tests/SDL2_image/sample.png";
const char* kPaletteBmp = "/usr/libexec/installed-tests/SDL2_image/palette.bmp";

// A 256-step grey map; the caller frees it.
SEL_CLOR* GreyMap() {
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    m->coloursUsed = 256;
    m->greyKind = 1;
    SEL_CLOR_SetDefault(m, SEL_CLOR_DEFAULT_GREY);
    return m;
}

// Packed rows of a PBM made from the threshold stage's lines.
Bytes MsbRows(const Sink& s) {
    // The lines are joined without separators, as a raw PBM also pads each row to whole bytes and
    // puts nothing between rows.
    Bytes all;
    for (auto& b : Flat(s)) all += b;
    return all;
}

TEST(ColourDepth, ThresholdEqualsPamditherbw) {
    if (!Have("pamditherbw")) GTEST_SKIP() << "netpbm missing";
    const std::string d = TempDir("threshold");
    for (const char* kind : {"ramp", "noise"}) {
        Shell(Peers() + "pgm " + d + "/in.pgm 203 17 " + kind);
        Shell("pamditherbw -threshold -value 0.5 " + d + "/in.pgm | pamtopnm > " + d + "/peer.pbm");
        Image im = ReadPnm(d + "/in.pgm");
        // 203 is not a multiple of 8, so each row takes 26 bytes, with 5 padding bits that must
        // match as well.
        ASSERT_EQ(im.width, 203);
        // A grey ramp without an entry table thresholds the values themselves (through the
        // entries' weighted sum some values truncate one lower).
        SEL_CLOR* grey = GreyMap();
        RMM_Free(grey->entries);
        // Cleared because SEL_CLOR_Free still gets this map later and must not find the freed
        // table.
        grey->entries = nullptr;
        Sink sink;
        ASSERT_EQ(RunStages(Lines(im), TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8Bit2MSB(p, im.width, 128, grey); }, &sink), 0);
        Bytes peer = ReadFile(d + "/peer.pbm");
        const size_t rows = size_t(im.height) * ((203 + 7) / 8);
        ASSERT_GE(peer.size(), rows);
        // The raster is the tail of the file, so taking the last rows bytes avoids parsing the PBM
        // header.
        EXPECT_EQ(MsbRows(sink), peer.substr(peer.size() - rows)) << kind;
        SEL_CLOR_Free(grey);
    }
}

TEST(ColourDepth, ThresholdWidthGreyTableAndRefusals) {
    // Width 10: two bytes, the last six bits clear; a map without entries thresholds values.
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    RMM_Free(m->entries);
    m->entries = nullptr;
    m->coloursUsed = 200;
    Sink sink;
    // Values below 128 set a bit: 0, 255, 127, 128 and four zeros give 1010 1111, or 0xAF, and the
    // next two zeros give 0xC0. The two tens lie past the width and are ignored.
    const Bytes line = B({0, 255, 127, 128, 0, 0, 0, 0, 0, 0, 10, 10});
    ASSERT_EQ(RunStages({{line}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8Bit2MSB(p, 10, 128, m); }, &sink), 0);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0][0], B({0xAF, 0xC0}));
    // Values at or above the colours used are white.
    Sink s2;
    // With 200 colours used, 201 and 250 are white even though they are below the threshold of
    // 255; only 199 sets its bit, the third, which gives 0x20.
    ASSERT_EQ(RunStages({{B({201, 250, 199})}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8Bit2MSB(p, 3, 255, m); }, &s2), 0);
    EXPECT_EQ(s2.got[0][0], B({0x20}));
    // Colour entries go through the double-precision weights: (10, 200, 30) -> 123.
    SEL_CLOR* c = SEL_CLOR_Alloc(4);
    c->coloursUsed = 2;
    // Entries are written blue, green, red, so this is red 10, green 200, blue 30.
    c->entries[0] = {30, 200, 10, 0};
    c->entries[1] = {255, 255, 255, 0};
    Sink s3;
    ASSERT_EQ(RunStages({{B({0, 1})}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8Bit2MSB(p, 2, 124, c); }, &s3), 0);
    EXPECT_EQ(s3.got[0][0], B({0x80}));
    Sink s4;
    // A grey equal to the threshold is white: 123 was black against 124 above and is white against
    // 123 here.
    ASSERT_EQ(RunStages({{B({0, 1})}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8Bit2MSB(p, 2, 123, c); }, &s4), 0);
    EXPECT_EQ(s4.got[0][0], B({0x00}));
    {
        // A pipe that already carries packed bits is refused, although the other arguments are
        // good.
        Head h(TRL_MSB);
        EXPECT_EQ(iTRL_Open8Bit2MSB(h.p, 10, 128, m), -1);
    }
    {
        // The form is right here, so the refusals come from the arguments: a line too long, no
        // map, and a map with no colours in use.
        Head h(TRL_8BIT);
        EXPECT_EQ(iTRL_Open8Bit2MSB(h.p, 127994, 128, m), -1);
        EXPECT_EQ(iTRL_Open8Bit2MSB(h.p, 10, 128, nullptr), -1);
        // Changes the shared map, so this check has to stay after those that need a usable one.
        m->coloursUsed = 0;
        EXPECT_EQ(iTRL_Open8Bit2MSB(h.p, 10, 128, m), -1);
    }
    SEL_CLOR_Free(m);
    SEL_CLOR_Free(c);
}

// Planes of an image through the palette stage; the map it leaves.
SEL_CLOR* PopularityPalette(const Image& im) {
    // The stage fills the map while the lines run, so it is complete only once RunStages returns.
    // The caller frees it.
    SEL_CLOR* map = SEL_CLOR_Alloc(256);
    Sink sink;
    // EXPECT and not ASSERT, because the fatal assertions of GoogleTest work only in functions
    // that return void.
    EXPECT_EQ(RunStages(Lines(im), TRL_PLANES, [&](PipeLine* p) { return iTRL_Open24BitToPal(p, map); }, &sink), 0);
    // The planes pass through untouched.
    EXPECT_EQ(sink.got.size(), size_t(im.height));
    // A failed EXPECT does not stop the function, so an empty sink has to be ruled out before its
    // first line is read.
    if (!sink.got.empty()) {
        EXPECT_EQ(sink.got[0], Lines(im)[0]);
    }
    return map;
}

// An image of a single colour, three bytes a pixel.
Image Flat(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    Image im{w, h, 3, {}};
    for (int32_t i = 0; i < w * h; ++i) im.px.insert(im.px.end(), {r, g, b});
    return im;
}

TEST(ColourDepth, PopularityPalette) {
    const std::string d = TempDir("palette");
    Shell(Peers() + "many " + d + "/many.ppm 300 40 300");
    Image many = ReadPnm(d + "/many.ppm");
    ASSERT_EQ(many.width, 300);
    // Make the white cell present as (240, 240, 240).
    for (int32_t x = 0; x < 60; ++x)
        for (int c = 0; c < 3; ++c) many.px[size_t(x) * 3 + c] = 0xF5;
    SEL_CLOR* m = PopularityPalette(many);
    // The palette ends up with 236 entries, fewer than the 256 the map was allocated for.
    EXPECT_EQ(m->coloursUsed, 236);
    EXPECT_EQ(m->bits, 8);
    EXPECT_NE(m->lookup, nullptr);
    bool white = false;
    for (int i = 0; i < m->coloursUsed; ++i) {
        const SEL_CLOR_Entry& e = m->entries[i];
        // The cell of 0xF5 would read back as 240 in each channel; the stage must store it as pure
        // white instead.
        EXPECT_FALSE(e.red == 240 && e.green == 240 && e.blue == 240);
        white |= e.red == 255 && e.green == 255 && e.blue == 255;
    }
    EXPECT_TRUE(white);
    SEL_CLOR_Free(m);

    // One colour: cell 0 and the colour's cell, the colour first.
    m = PopularityPalette(Flat(9, 4, 0x35, 0x9A, 0xC7));
    ASSERT_EQ(m->coloursUsed, 2);
    // Cells keep the high four bits of each channel: 0x35, 0x9A and 0xC7 become 0x30, 0x90 and
    // 0xC0.
    EXPECT_EQ(m->entries[0].red, 0x30);
    EXPECT_EQ(m->entries[0].green, 0x90);
    EXPECT_EQ(m->entries[0].blue, 0xC0);
    EXPECT_EQ(m->entries[1].red | m->entries[1].green | m->entries[1].blue, 0);
    SEL_CLOR_Free(m);
    m = PopularityPalette(Flat(9, 4, 0, 0, 0));
    // Black falls into cell 0, which is in the palette anyway, so no second entry appears.
    EXPECT_EQ(m->coloursUsed, 1);
    SEL_CLOR_Free(m);
    m = PopularityPalette(Flat(9, 4, 255, 255, 255));
    // 765 is 3 * 255, so the white cell is pure white in a one-colour image too.
    EXPECT_EQ(m->entries[0].red + m->entries[0].green + m->entries[0].blue, 765);
    SEL_CLOR_Free(m);

    // Equal counts keep the visiting order; a cell counts at most 32,767. Line 1 samples
    // pixels 1, 4, 7, ...; line 2 pixels 2, 5, 8, ...
    Image ties{6, 1, 3, {}};
    for (int32_t x = 0; x < 6; ++x)
        ties.px.insert(ties.px.end(), {uint8_t(x % 3 == 1 ? 0x50 : 0x20), 0x10, uint8_t(x < 3 ? 0 : 0)});
    m = PopularityPalette(ties);
    ASSERT_EQ(m->coloursUsed, 2); // only (0x50, 0x10, 0) was sampled, twice
    EXPECT_EQ(m->entries[0].red, 0x50);
    SEL_CLOR_Free(m);
    Image pair{2, 1, 3, {0x20, 0, 0, 0x10, 0, 0}};
    std::vector<Group> lines;
    for (int i = 0; i < 6; ++i) lines.push_back(Lines(pair)[0]);
    m = SEL_CLOR_Alloc(256);
    Sink sink;
    ASSERT_EQ(RunStages(lines, TRL_PLANES, [&](PipeLine* p) { return iTRL_Open24BitToPal(p, m); }, &sink), 0);
    // Lines 1 and 4 sample pixel 1 (0x10), lines 3 and 6 pixel 0 (0x20): equal, 0x10's cell first.
    ASSERT_EQ(m->coloursUsed, 3);
    EXPECT_EQ(m->entries[0].red, 0x10);
    EXPECT_EQ(m->entries[1].red, 0x20);
    SEL_CLOR_Free(m);
    // 120,000 pixels give 40,000 samples a line, so the cell is past its limit within the first
    // line. Two more lines check that the count stays there and does not wrap, which could drop
    // the colour.
    Image wide = Flat(3 * 40000, 1, 0x80, 0x80, 0x80);
    std::vector<Group> many3(3, Lines(wide)[0]);
    m = SEL_CLOR_Alloc(256);
    Sink s3;
    ASSERT_EQ(RunStages(many3, TRL_PLANES, [&](PipeLine* p) { return iTRL_Open24BitToPal(p, m); }, &s3), 0);
    EXPECT_EQ(m->coloursUsed, 2);
    SEL_CLOR_Free(m);
}

TEST(ColourDepth, PaletteStageLeavesTheMapOnRefusal) {
    SEL_CLOR* m = SEL_CLOR_Alloc(16);
    m->coloursUsed = 16;
    // The table pointer is compared as well as the count, so a stage that swapped the table before
    // checking the form would be caught.
    SEL_CLOR_Entry* before = m->entries;
    Head h(TRL_8BIT);
    EXPECT_EQ(iTRL_Open24BitToPal(h.p, m), -1);
    EXPECT_EQ(m->entries, before);
    EXPECT_EQ(m->coloursUsed, 16);
    SEL_CLOR_Free(m);
}

TEST(ColourDepth, FixedPaletteAndLookupsEqualNumpy) {
    const std::string d = TempDir("rgb332");
    Shell(Peers() + "planes " + kSample + " " + d + "/planes.bin");
    Shell(Peers() + "rgb332 " + kSample + " " + d + "/332.bin");
    Bytes pl = ReadFile(d + "/planes.bin");
    // The file starts with a text line holding width and height; the raw planes follow its
    // newline.
    const size_t nl = pl.find('\n');
    ASSERT_NE(nl, std::string::npos) << "sample.png missing";
    int32_t w = 0, h = 0;
    sscanf(pl.c_str(), "%d %d", &w, &h);
    const Bytes planes = pl.substr(nl + 1);
    ASSERT_EQ(planes.size(), size_t(w) * h * 3);
    // Interleaved lines in both byte orders.
    std::vector<Group> rgb, bgr, pln;
    for (int32_t y = 0; y < h; ++y) {
        Bytes a, b;
        Group g(3);
        for (int32_t x = 0; x < w; ++x) {
            // The file holds the whole red plane, then green, then blue, so the same pixel is w *
            // h bytes further on in the next plane.
            const char r = planes[size_t(y) * w + x], gg = planes[size_t(w) * h + size_t(y) * w + x],
                       bb = planes[2 * size_t(w) * h + size_t(y) * w + x];
            a += {r, gg, bb};
            b += {bb, gg, r};
            g[0] += r, g[1] += gg, g[2] += bb;
        }
        rgb.push_back({a});
        bgr.push_back({b});
        pln.push_back(g);
    }
    const Bytes want = ReadFile(d + "/332.bin");
    // Order 1 reads red first and 0 blue first. Each gets lines in its own byte order, so both
    // must give the same indexes.
    for (int order : {1, 0}) {
        SEL_CLOR* m = SEL_CLOR_Alloc(16777216);
        Sink sink;
        ASSERT_EQ(RunStages(order ? rgb : bgr, TRL_RGB, [&](PipeLine* p) { return iTRL_OpenRGBTo8Bit(p, m, order); }, &sink), 0);
        Bytes got;
        for (auto& b : Flat(sink)) got += b;
        EXPECT_EQ(got, want) << order;
        ASSERT_NE(m->entries, nullptr);
        EXPECT_EQ(m->coloursUsed, 256);
        EXPECT_EQ(m->entries[0xFF].red, 255);
        EXPECT_EQ(m->entries[0xFF].blue, 255);
        // The index holds red in its top three bits, green in the next three and blue in the last
        // two. 0xA0 is red step 5, stored as 191, and 0x02 is blue step 2, stored as 128.
        EXPECT_EQ(m->entries[0xA0].red, 191);
        EXPECT_EQ(m->entries[0x02].blue, 128);
        SEL_CLOR_Free(m);
    }
    // Planes onto the 3-3-2 palette through its 15-bit lookup: each index the nearest entry.
    SEL_CLOR* m = SEL_CLOR_Alloc(16777216);
    {
        Head hh(TRL_RGB);
        // Opening the stage is enough to fill the map with the palette and its lookup, so no lines
        // are run here.
        ASSERT_EQ(iTRL_OpenRGBTo8Bit(hh.p, m, 1), 0);
    }
    Sink sink;
    ASSERT_EQ(RunStages(pln, TRL_PLANES, [&](PipeLine* p) { return iTRL_Open24BitTo8Bit(p, w, m, 0); }, &sink), 0);
    ASSERT_EQ(sink.got.size(), size_t(h));
    // Compares a grid of every seventh line and every fifth pixel.
    for (int32_t y = 0; y < h; y += 7)
        for (int32_t x = 0; x < w; x += 5) {
            const uint32_t r = uint8_t(pln[y][0][x]), g = uint8_t(pln[y][1][x]), b = uint8_t(pln[y][2][x]);
            // The lookup is indexed by the top five bits of each channel: red 255, green 0, blue 8
            // gives 31 * 1024 + 0 + 1 = 31745.
            EXPECT_EQ(uint8_t(sink.got[y][0][x]), m->lookup[(r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)]);
        }
    SEL_CLOR_Free(m);
}

TEST(ColourDepth, OverlongLinesAndMissingTablesAreRefused) {
    SEL_CLOR* m = SEL_CLOR_Alloc(16777216);
    {
        Head h(TRL_PLANES);
        EXPECT_EQ(iTRL_Open24BitTo8Bit(h.p, 128001, m, 0), -1); // no lookup table either
    }
    SEL_CLOR* bw = SEL_CLOR_Alloc(2);
    {
        Head h(TRL_PLANES);
        // The width is fine here, so it is the two-colour map that causes the refusal.
        EXPECT_EQ(iTRL_Open24BitTo8Bit(h.p, 100, bw, 0), -1);
    }
    Sink sink;
    // This opener takes no width, so an overlong line shows up only when it arrives: the run ends
    // with ICL_BRANCH_DONE and the sink gets nothing.
    EXPECT_EQ(RunStages({{Bytes(128001 * 3, 'x')}}, TRL_RGB, [&](PipeLine* p) { return iTRL_OpenRGBTo8Bit(p, m, 1); }, &sink),
              ICL_BRANCH_DONE);
    EXPECT_TRUE(sink.got.empty());
    SEL_CLOR_Free(m);
    SEL_CLOR_Free(bw);
}

TEST(ColourDepth, IndexedStagesEqualNumpy) {
    const std::string d = TempDir("indexed");
    Shell(Peers() + "indexed " + kPaletteBmp + " " + d + "/idx.bin");
    Shell(Peers() + "expand " + kPaletteBmp + " " + d + "/rgb.bin");
    Shell(Peers() + "nearest " + kPaletteBmp + " " + d + "/near.bin 200");
    Bytes raw = ReadFile(d + "/idx.bin");
    const size_t nl = raw.find('\n');
    ASSERT_NE(nl, std::string::npos) << "palette.bmp missing";
    int32_t w = 0, h = 0;
    sscanf(raw.c_str(), "%d %d", &w, &h);
    // After the text line come w * h indexes and then a 768-byte palette of 256 red, green, blue
    // triplets.
    const Bytes idx = raw.substr(nl + 1, size_t(w) * h), pal = raw.substr(nl + 1 + size_t(w) * h, 768);
    std::vector<Group> lines;
    for (int32_t y = 0; y < h; ++y) lines.push_back({idx.substr(size_t(y) * w, size_t(w))});
    SEL_CLOR* src = SEL_CLOR_Alloc(256);
    src->coloursUsed = 256;
    // The palette file is red first and the entries blue first, so the outer bytes change places.
    for (int i = 0; i < 256; ++i) src->entries[i] = {uint8_t(pal[3 * i + 2]), uint8_t(pal[3 * i + 1]), uint8_t(pal[3 * i]), 0};

    Sink rgb;
    ASSERT_EQ(RunStages(lines, TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8Bit2RGB(p, w, src->entries, 256); }, &rgb), 0);
    Bytes planes[3];
    for (auto& g : rgb.got)
        for (int c = 0; c < 3; ++c) planes[c] += g[c];
    EXPECT_EQ(planes[0] + planes[1] + planes[2], ReadFile(d + "/rgb.bin"));

    SEL_CLOR* target = SEL_CLOR_Alloc(16777216);
    {
        Head hh(TRL_RGB);
        ASSERT_EQ(iTRL_OpenRGBTo8Bit(hh.p, target, 1), 0);
    }
    // Limits the match to the first 200 entries, the same number the peer was given above.
    target->coloursUsed = 200;
    Sink near;
    ASSERT_EQ(RunStages(lines, TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenPalToPal(p, w, src, target); }, &near), 0);
    Bytes got;
    for (auto& b : Flat(near)) got += b;
    EXPECT_EQ(got, ReadFile(d + "/near.bin"));

    Sink shifted;
    ASSERT_EQ(RunStages(lines, TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8BitShift(p); }, &shifted), 0);
    got.clear();
    for (auto& b : Flat(shifted)) got += b;
    Bytes want = idx;
    // The cast keeps high values positive: 0x80 must become 32, while a signed char would shift to
    // a negative number.
    for (char& ch : want) ch = char(uint8_t(ch) >> 2);
    EXPECT_EQ(got, want);
    SEL_CLOR_Free(src);
    SEL_CLOR_Free(target);
}

TEST(ColourDepth, ValuesBeyondTheColoursGiveWhite) {
    SEL_CLOR_Entry e[2] = {{0, 0, 200, 0}, {10, 20, 30, 0}};
    Sink s;
    // Four values go into a line of width 5. Values 2 and 255 have no entry and the fifth pixel
    // has no value, so all three come out as 255.
    ASSERT_EQ(RunStages({{B({1, 0, 2, 255})}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_Open8Bit2RGB(p, 5, e, 2); }, &s), 0);
    ASSERT_EQ(s.got.size(), 1u);
    EXPECT_EQ(s.got[0][0], B({30, 200, 255, 255, 255}));
    EXPECT_EQ(s.got[0][2], B({10, 0, 255, 255, 255}));
    SEL_CLOR* a = SEL_CLOR_Alloc(256);
    a->coloursUsed = 2;
    a->entries[0] = {0, 0, 0, 0};
    a->entries[1] = {250, 250, 250, 0};
    SEL_CLOR* t = SEL_CLOR_Alloc(256);
    t->coloursUsed = 3;
    t->entries[0] = {0, 0, 0, 0};
    // White sits at index 1 so that the result shows the stage looking it up in the target rather
    // than using a fixed index.
    t->entries[1] = {255, 255, 255, 0};
    t->entries[2] = {128, 128, 128, 0};
    Sink s2;
    ASSERT_EQ(RunStages({{B({0, 1, 2, 77})}}, TRL_8BIT, [&](PipeLine* p) { return iTRL_OpenPalToPal(p, 3, a, t); }, &s2), 0);
    // 250 is nearer to 255 than to 128, so value 1 maps to index 1, and value 2 gets the same
    // index as white.
    EXPECT_EQ(s2.got[0][0], B({0, 1, 1})); // cut to the width; 2 is beyond the source
    SEL_CLOR_Free(a);
    SEL_CLOR_Free(t);
}

TEST(ColourDepth, RunTablesTo8Bit) {
    // The second line holds the pair 3, 3, whose end is not after its start. It fails the run with
    // -1, but the first line has already reached the sink.
    Sink s;
    // Runs past the width are cut; a start beyond it ends the line.
    ASSERT_EQ(RunStages({{Tbl({2, 4, 6, 99, 11, 11})}, {Tbl({3, 3})}}, TRL_TBL,
                  [&](PipeLine* p) { return iTRL_OpenTBLto8BIT(p, 8); }, &s),
              -1);
    ASSERT_EQ(s.got.size(), 1u);
    // At width 8 the run 2, 4 clears bytes 1 and 2, and 6, 99 is cut to bytes 5 to 7. The pair 11,
    // 11 starts past the width and ends the line without an error.
    EXPECT_EQ(s.got[0][0], B({255, 0, 0, 255, 255, 0, 0, 0}));
}

} // namespace
