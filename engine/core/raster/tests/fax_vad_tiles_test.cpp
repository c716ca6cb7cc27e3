// VAD line coding both ways, and tiled fax data: the tile decoder with the combiner over
// tiles our T.6 coder made, and the re-coder over modified-Huffman tiles.
#include "fax_testutil.h"

namespace {

using namespace rastertest;


std::string Bits(const std::string& bits) { // "0010 1..." to bytes, zero-filled
    std::string out;
    int n = 0;
    for (char ch : bits) {
        if (ch != '0' && ch != '1') continue;
        if (n % 8 == 0) out += '\0';
        if (ch == '1') out.back() = char(uint8_t(out.back()) | (0x80 >> (n % 8)));
        ++n;
    }
    return out;
}

Pnm Page(int width, const std::vector<std::vector<int>>& blackRuns) { // per row: pairs of 1-based [a, b)
    Pnm p;
    p.width = width, p.height = int(blackRuns.size());
    const size_t bytes = size_t((width + 7) / 8);
    for (const auto& runs : blackRuns) {
        std::string row(bytes, '\0');
        for (size_t i = 0; i + 1 < runs.size(); i += 2)
            for (int x = runs[i]; x < runs[i + 1]; ++x) row[size_t((x - 1) / 8)] |= char(0x80 >> ((x - 1) % 8));
        p.raster += row;
    }
    return p;
}

TEST(FaxVad, PagesRoundTrip) {
    for (const std::string& page : {FaxPage(1728, 400), BusyPage(777, 120, "vad_busy")}) {
        SCOPED_TRACE(page);
        Pnm src = ReadPnm(page);
        std::string coded = Join(Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoVAD(p, src.height, src.width); }));
        for (size_t piece : {size_t(0), size_t(7)}) {
            Decoded d = DecodeFax(coded, src.width, src.height, TRL_G4SS, piece);
            EXPECT_EQ(d.dataError, 0);
            EXPECT_TRUE(Join(d.lines) == CleanRows(src.raster, src.width));
        }
    }
}

TEST(FaxVad, LineModesAndPrefixes) {
    // Width 64, black 9-16 on every line: long runs (64 > 8 x 5 entries). The first line is
    // coded two-dimensionally (001), the second repeats (00001), the third keeps it (1).
    Pnm same = Page(64, {{9, 17}, {9, 17}, {9, 17}});
    std::string coded = Join(Encode(same, [&](PipeLine* p) { return TRL_OpenTBLtoVAD(p, 3, 64); }));
    Decoded d = DecodeFax(coded, 64, 3, TRL_G4SS);
    EXPECT_EQ(d.dataError, 0);
    EXPECT_TRUE(Join(d.lines) == same.raster);
    ASSERT_GE(coded.size(), 1u);
    EXPECT_EQ(uint8_t(coded[0]) >> 5, 1); // 001
    // The two-dimensional line: horizontal 001, white 8, black 8, then V0 at the end.
    EXPECT_EQ(coded, Bits("001 001 10011 000101 1 00001 1 000000000001 000000000001"));
    // White first line (1: same as the white line above), then a long-run line after white:
    // 010, white 8 (10011), black 8 (000101), EOL for the white end; then the repeat.
    Pnm afterWhite = Page(64, {{}, {9, 17}, {9, 17}});
    coded = Join(Encode(afterWhite, [&](PipeLine* p) { return TRL_OpenTBLtoVAD(p, 3, 64); }));
    std::string want = Bits("1 010 10011 000101 000000000001 00001 000000000001 000000000001");
    EXPECT_EQ(coded, want);
    d = DecodeFax(coded, 64, 3, TRL_G4SS);
    EXPECT_EQ(d.dataError, 0);
    EXPECT_TRUE(Join(d.lines) == afterWhite.raster);
    // A line ending black has no EOL: 010, white 56 (01011001), black 8 (000101).
    Pnm blackEnd = Page(64, {{}, {57, 65}});
    coded = Join(Encode(blackEnd, [&](PipeLine* p) { return TRL_OpenTBLtoVAD(p, 2, 64); }));
    EXPECT_EQ(coded, Bits("1 010 01011001 000101 000000000001 000000000001"));
    EXPECT_TRUE(Join(DecodeFax(coded, 64, 2, TRL_G4SS).lines) == blackEnd.raster);
}

TEST(FaxVad, CopiesAndBadPrefixes) {
    // Prefix 00001 copies the line above, a 1 keeps that mode: all lines equal the first.
    Pnm first = Page(64, {{9, 17}});
    // The first line's bits without its end of data, then a copy and two repeats.
    std::string bits;
    for (char ch : Bits("010 10011 000101 000000000001 00001 1 1")) bits += ch;
    Decoded d = DecodeFax(bits, 64, 4, TRL_G4SS);
    ASSERT_EQ(d.lines.size(), 4u);
    for (const std::string& l : d.lines) EXPECT_EQ(l, first.raster);
    // Mode 6 without the PackBits decoder at hand is bad data, marked; the line comes out.
    d = DecodeFax(Bits("00011 0000 10000001 00000000"), 64, 1, TRL_G4SS);
    EXPECT_EQ(d.dataError, 1);
    EXPECT_EQ(d.lines.size(), 1u);
}

// The coder's tiles regrouped as the store gives them: a data call per row of tiles.
using Rows = GroupedSource;
constexpr auto RowsProc = GroupedSourceProc;

Rows Regroup(const std::vector<std::string>& tiles, size_t across) {
    Rows r;
    for (size_t i = 0; i < tiles.size(); i += across)
        r.calls.emplace_back(tiles.begin() + long(i), tiles.begin() + long(std::min(tiles.size(), i + across)));
    return r;
}

struct Joined {
    std::vector<std::string> lines;
    int32_t result = 0, dataError = 0;
};

Joined DecodeTiles(Rows rows, int32_t width, int32_t length, int32_t tw, int32_t tl, int32_t form,
                   int32_t retileFrom = 0) {
    Joined j;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, RowsProc, &rows, 0, ICL_KIND_SOURCE, retileFrom ? retileFrom : form);
    if (retileFrom) r |= TRL_OpenRetileCCITT(p, length, width, tl, tw, retileFrom, form);
    r |= TRL_OpenG4G3toTBL(p, width, length, tw, tl, form, nullptr);
    EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, form);
    r |= TRL_OpenG4G3Combine(p) | TRL_OpenTBLtoMSB(p, width) | AddCollect(p, &out);
    EXPECT_EQ(r, 0);
    if (r == 0) j.result = ICL_PoolCopy(p);
    j.dataError = p->dataError;
    ICL_ClosePipeLine(p);
    j.lines = out.messages;
    return j;
}

TEST(FaxTiles, T6TilesJoinIntoLines) {
    struct Case {
        std::string page;
        int32_t tw, tl;
    } cases[] = {
        {FaxPage(1536, 700), 512, 512},           // three across, the last row short
        {FaxPage(2500, 130), 1024, 64},           // the last tile across 452 wide
        {BusyPage(1001, 300, "tiles_busy"), 1001, 64}, // strips: one tile across
        // Strips passed on a few lines at a time, busy lines sooner than every 64.
        {BusyPage(4000, 700, "strips_busy"), 4000, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Pnm src = ReadPnm(c.page);
        const int32_t w = src.width, h = src.height;
        auto tiles = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, h, w, c.tl, c.tw, 32); });
        // The coder reverses every byte; the tile decoder reads the first bit at the top.
        for (std::string& t : tiles) icl_FlipBits(reinterpret_cast<uint8_t*>(t.data()), int32_t(t.size()));
        const size_t across = size_t((w + c.tw - 1) / c.tw);
        Joined j = DecodeTiles(Regroup(tiles, across), w, h, c.tw, c.tl, TRL_G4STRIP);
        EXPECT_EQ(j.result, 0);
        EXPECT_EQ(j.dataError, 0);
        ASSERT_EQ(int(j.lines.size()), h);
        EXPECT_TRUE(Join(j.lines) == CleanRows(src.raster, w));
    }
    // Nothing to join for other forms.
    PipeLine* p = ICL_OpenPipeLine();
    Chunks none;
    ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &none, 0, ICL_KIND_SOURCE, TRL_TBL), 0);
    Trans* before = ICL_GetCurTrans(p);
    EXPECT_EQ(TRL_OpenG4G3Combine(p), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), before);
    ICL_ClosePipeLine(p);
}

// Decoded tiles are kept for the next render: a tile of the same length but other bytes is
// decoded anew, and the kept one still comes back for its own bytes.
TEST(FaxTiles, KeptTilesAnswerOnlyTheirOwnBytes) {
    Pnm src = ReadPnm(FaxPage(2500, 130));
    const int32_t w = src.width, h = src.height, tw = 1024, tl = 64;
    auto tiles = Encode(src, [&](PipeLine* p) { return TRL_OpenTBLtoGR4(p, h, w, tl, tw, 32); });
    for (std::string& t : tiles) icl_FlipBits(reinterpret_cast<uint8_t*>(t.data()), int32_t(t.size()));
    const size_t across = size_t((w + tw - 1) / tw);
    auto changed = tiles;
    std::string& t = changed[1];
    ASSERT_GT(t.size(), 8u);
    t[t.size() / 2] = char(uint8_t(t[t.size() / 2]) ^ 0x5A);
    Joined clean = DecodeTiles(Regroup(tiles, across), w, h, tw, tl, TRL_G4STRIP);
    ASSERT_EQ(int(clean.lines.size()), h);
    EXPECT_TRUE(Join(clean.lines) == CleanRows(src.raster, w));
    Joined other = DecodeTiles(Regroup(changed, across), w, h, tw, tl, TRL_G4STRIP);
    EXPECT_NE(Join(other.lines), Join(clean.lines));
    for (int round = 0; round < 2; ++round) {
        Joined again = DecodeTiles(Regroup(tiles, across), w, h, tw, tl, TRL_G4STRIP);
        EXPECT_EQ(again.dataError, 0);
        EXPECT_TRUE(again.lines == clean.lines);
        Joined otherAgain = DecodeTiles(Regroup(changed, across), w, h, tw, tl, TRL_G4STRIP);
        EXPECT_EQ(otherAgain.dataError, other.dataError);
        EXPECT_TRUE(otherAgain.lines == other.lines);
    }
}

// A tile of a packed page, `tw` x `tl` from (x0, y0), cut at the page's edges.
Pnm Cut(const Pnm& src, int x0, int y0, int tw, int tl) {
    Pnm t;
    t.width = std::min(tw, src.width - x0), t.height = std::min(tl, src.height - y0);
    const size_t in = size_t((src.width + 7) / 8), out = size_t((t.width + 7) / 8);
    for (int y = 0; y < t.height; ++y) {
        std::string row(out, '\0');
        for (int x = 0; x < t.width; ++x) {
            int sx = x0 + x;
            if (uint8_t(src.raster[size_t(y0 + y) * in + size_t(sx / 8)]) & (0x80 >> (sx % 8)))
                row[size_t(x / 8)] |= char(0x80 >> (x % 8));
        }
        t.raster += row;
    }
    return t;
}

TEST(FaxTiles, ModifiedHuffmanTilesAreRecoded) {
    Pnm src = ReadPnm(FaxPage(1300, 200));
    const int32_t tw = 512, tl = 128, w = src.width, h = src.height;
    Rows rows;
    for (int y = 0; y < h; y += tl) {
        rows.calls.emplace_back();
        for (int x = 0; x < w; x += tw) {
            Pnm t = Cut(src, x, y, tw, tl);
            // Tiles are coded whole: the last row of tiles is completed with white lines.
            t.raster.resize(size_t((t.width + 7) / 8) * size_t(tl), '\0');
            t.height = tl;
            rows.calls.back().push_back(
                Join(Encode(t, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, tl, t.width, 0, 1, 0); })));
        }
    }
    for (int32_t to : {TRL_G4STRIP, TRL_G3TILE}) {
        SCOPED_TRACE(to);
        Joined j = DecodeTiles(rows, w, h, tw, tl, to, TRL_MH);
        EXPECT_EQ(j.result, 0);
        EXPECT_EQ(j.dataError, 0);
        ASSERT_EQ(int(j.lines.size()), h);
        EXPECT_TRUE(Join(j.lines) == CleanRows(src.raster, w));
    }
    // A tile that cannot be re-coded fails the run instead of coming out empty.
    Rows broken = rows;
    broken.calls[0][1].clear();
    Joined j = DecodeTiles(broken, w, h, tw, tl, TRL_G4STRIP, TRL_MH);
    EXPECT_LT(j.result, 0);
    // Refused arguments: input and output forms, and a tile that is the whole image.
    PipeLine* p = ICL_OpenPipeLine();
    Chunks none;
    ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &none, 0, ICL_KIND_SOURCE, TRL_MH), 0);
    EXPECT_EQ(TRL_OpenRetileCCITT(p, h, w, tl, tw, TRL_G4, TRL_G4STRIP), -1);
    EXPECT_EQ(TRL_OpenRetileCCITT(p, h, w, tl, tw, TRL_MH, TRL_G4), -1);
    EXPECT_EQ(TRL_OpenRetileCCITT(p, h, w, h, w, TRL_MH, TRL_G4STRIP), -1);
    ICL_ClosePipeLine(p);
}

} // namespace
