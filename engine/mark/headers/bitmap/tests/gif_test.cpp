// GIF headers against the peers: sizes, palettes, interlace and the pixels the LZW stage
// decodes from the sub-blocks as giftopnm reads them; our header in front of coded data;
// the sub-block limit and damaged descriptors.
#include "bitmap_testutil.h"

using namespace bmptest;

namespace {

// Checks the GIF header reader and writer against outside tools and against small files built in
// memory. Reading is tested by comparing size, palette and decoded pixels with what the peers
// report; writing by putting our header before image data coded elsewhere and letting giftopnm
// decode the result. The fixture supplies a scratch directory and one source picture. Indices and
// Rgb turn a parsed header into the byte layout of a PPM raster, so that the two can be compared
// directly.
constexpr int32_t kGif = 15360;

// A missing tool ends SetUp with a skip, so the test body does not run; TearDown still removes the
// directory.
class GifHeaders : public ::testing::Test {
protected:
    std::string d = TempDir("gifhdr");
    void SetUp() override {
        for (const char* t : {"convert", "identify", "giftopnm", "ppmtoppm"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
        Shell("convert -size 61x37 plasma:fractal -seed 3 " + d + "/src.ppm");
    }
    void TearDown() override { std::filesystem::remove_all(d); }
};

// The image's indices decoded through the LZW stage (and the de-interlace stage).
Bytes Indices(const std::string& path, const Header* h, int32_t* result) {
    // Each sub-block is a strip and is sent as a message of its own, so the LZW stage has to carry
    // codes across sub-block borders.
    const int32_t w = int32_t(h->imageWidth), l = int32_t(h->imageLength);
    return Through(Strips(path, h), [&](PipeLine* p) {
        int32_t r = TRL_OpenLZWtoRAW(p, w, l, w, l, h->colours->allocBits, 1, nullptr);
        // Low byte 55 marks an interlaced image, whose rows come out of the LZW stage in pass
        // order; 33 needs no further stage.
        if (r == 0 && (h->format & 0xFF) == 55) r = TRL_OpenDeInterlace(p, l, w);
        return r;
    }, result, TRL_LZW);
}

Bytes Rgb(const Bytes& indices, const SEL_CLOR* m) {
    Bytes out;
    // The unsigned type matters: as a signed char, an index such as 200 would be negative.
    for (unsigned char i : indices) {
        const SEL_CLOR_Entry e = m->entries[i];
        out += char(e.red), out += char(e.green), out += char(e.blue);
    }
    return out;
}

TEST_F(GifHeaders, PeerFilesGiveSizePaletteInterlaceAndPixels) {
    std::vector<std::string> files;
    // The five variants mix interlaced and sequential files with large, small and two-colour
    // palettes.
    for (const char* o : {"-colors 200", "-colors 200 -interlace GIF", "-monochrome", "-colors 16 +dither",
                          "-colors 5 -interlace GIF"}) {
        const std::string f = d + "/im" + std::to_string(files.size()) + ".gif";
        Shell("convert " + d + "/src.ppm " + o + " " + f);
        files.push_back(f);
    }
    // Sample files join only where they are installed, so the length of the list differs between
    // machines.
    for (const char* f : {"/usr/libexec/installed-tests/SDL2_image/sample.gif", "/usr/libexec/installed-tests/SDL2_image/palette.gif"})
        if (std::filesystem::exists(f)) files.push_back(f);
    const std::string suite = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite";
    if (std::filesystem::exists(suite))
        for (const auto& e : std::filesystem::directory_iterator(suite))
            if (e.path().extension() == ".gif") files.push_back(e.path().string());
    // The palettes as PIL reads them, one line a file.
    std::string list;
    // One peer call prints the palettes of all files, in the order of the list.
    for (const std::string& f : files) list += " " + f;
    std::istringstream palettes(Shell(Peers() + "palette" + list + " 2>/dev/null"));
    int compared = 0;
    for (const std::string& f : files) {
        std::string palette;
        // A line is taken for every file before any of the skips below; otherwise the palettes
        // would slip out of step with the files.
        std::getline(palettes, palette);
        SCOPED_TRACE(f);
        int status = -1;
        // The peer's messages go to a file because an empty one is the sign that it decoded
        // without complaint.
        const Bytes ref = Shell("giftopnm " + f + " 2>" + d + "/err | ppmtoppm 2>/dev/null", &status);
        const bool clean = ReadFile(d + "/err").empty();
        Read r(f, kGif);
        const Pnm want = ParsePnm(ref);
        // ParsePnm leaves the width at 0 when there is no output to parse.
        if (want.width == 0) {
            // The peer refuses it: ours gives a contract answer and no header.
            EXPECT_TRUE(r.result == 0 || r.result == -2404) << r.result;
            continue;
        }
        if (r.result != 0) {
            // Root codes above 8 bits are not decoded here: refused as out of range.
            Direct direct(helgif_ReadHeader, ReadFile(f), 1000);
            EXPECT_EQ(direct.result, -2406);
            continue;
        }
        const Header* h = r.h();
        // The [0] limits the answer to the first frame. The text looks like "61 37 GIF", so
        // cutting at the last space leaves the size to compare.
        const Bytes size = Shell("identify -format '%w %h %[interlace]' '" + f + "[0]' 2>/dev/null");
        const bool interlaced = size.find("GIF") != Bytes::npos;
        if (size.empty()) continue;   // beyond the peer's own limits
        EXPECT_EQ(std::to_string(h->width) + " " + std::to_string(h->length), size.substr(0, size.rfind(' '))) << size;
        EXPECT_EQ(h->format, kGif | (interlaced ? 55 : 33));
        EXPECT_EQ(h->xres, 200);
        std::istringstream pal(palette);
        int i = 0;
        // Stops at the shorter of the two palettes, so only entries that both sides have are
        // compared.
        for (int rr, gg, bb; pal >> rr >> gg >> bb && i < h->colours->coloursUsed; ++i) {
            const SEL_CLOR_Entry e = h->colours->entries[i];
            EXPECT_EQ(Hex(e.red, e.green, e.blue), Hex(uint8_t(rr), uint8_t(gg), uint8_t(bb))) << i;
        }
        if (!clean) continue;   // the peer repaired the data; pixels are not comparable
        int32_t result = -1;
        const Bytes idx = Indices(f, h, &result);
        if (want.width != h->width || want.height != h->length) continue;   // frame smaller than the screen
        EXPECT_EQ(result, 0);
        // The stages may deliver more than the picture holds; only the first width * length
        // indices are compared.
        ASSERT_GE(idx.size(), size_t(h->width) * h->length);
        EXPECT_TRUE(Rgb(idx.substr(0, size_t(h->width) * h->length), h->colours) == want.raster);
        ++compared;
    }
    // Without this count the test could pass with every file skipped; the five generated files
    // alone are expected to satisfy it.
    EXPECT_GE(compared, 5);
}

// A GIF of n one-byte sub-blocks after a two-colour screen.
Bytes Blocks(uint32_t n, uint8_t codeSize = 2) {
    // Flag 0x80 announces a global table of two colours. The parts take 6 + 7 + 6 bytes, then 10
    // for the descriptor and 1 for the code size, so the first sub-block starts at byte 30.
    Bytes b = Bytes("GIF89a") + B({4, 0, 4, 0, 0x80, 0, 0}) + B({0, 0, 0, 255, 255, 255});
    b += B({',', 0, 0, 0, 0, 4, 0, 4, 0, 0, codeSize});
    for (uint32_t i = 0; i < n; ++i) b += B({1, 0x44});
    return b + B({0, ';'});
}

TEST_F(GifHeaders, SubBlockLimitAndCodeSizesAreRefusedNotCut) {
    // 16000 sub-blocks are the most the reader accepts, each giving one strip of one byte; one
    // more is refused as a whole. The file is far longer than the 1000 bytes of room, which are
    // reported as filled.
    Direct ok(helgif_ReadHeader, Blocks(16000), 1000);
    ASSERT_EQ(ok.result, 0);
    EXPECT_EQ(ok.h()->stripCount, 16000u);
    EXPECT_EQ(ok.h()->stripByteCounts[15999], 1u);
    EXPECT_EQ(ok.size, 1000);
    EXPECT_EQ(Direct(helgif_ReadHeader, Blocks(16001), 1000).result, -2413);
    // Blocks uses 2 unless told otherwise; these values lie on either side of the accepted codes.
    for (uint8_t bad : {0, 1, 9, 12}) EXPECT_EQ(Direct(helgif_ReadHeader, Blocks(1, bad), 1000).result, -2406) << int(bad);
    // Cut inside the colour table, the extensions or the descriptor.
    const Bytes whole = Blocks(3);
    // Byte 5 falls in the signature, 15 in the colour table (13 to 18), and 22 and 27 in the image
    // descriptor (19 to 28).
    for (size_t cut : {size_t(5), size_t(15), size_t(22), size_t(27)})
        EXPECT_EQ(Direct(helgif_ReadHeader, whole.substr(0, cut), 1000).result, -2413) << cut;
}

TEST_F(GifHeaders, OurHeaderInFrontOfThePeersData) {
    const std::string src = d + "/p.gif";
    Shell("convert " + d + "/src.ppm -colors 200 " + src);
    Read r(src, kGif);
    ASSERT_EQ(r.result, 0);
    Header* h = r.h();
    // The data from the code size on, as the peer wrote them.
    const Bytes all = ReadFile(src);
    // The strip offset points past the sub-block's length byte, so one back is that length and two
    // back the code size. The copy starts at the length because our header writes the code size
    // itself.
    const Bytes data = all.substr(h->stripOffsets[0] - 1);
    ASSERT_EQ(uint8_t(all[h->stripOffsets[0] - 2]), 8);
    const Bytes ours = WriteFileWith(d + "/ours.gif", [&](OBJ_Object* f) {
        ASSERT_EQ(helgif_WriteHeader(h, f), 0);
        Put(f, data);
    });
    // Screen 13, a full table of 256 * 3 = 768, descriptor 10 and the code size 1, making 792
    // although the picture has at most 200 colours.
    EXPECT_EQ(h->rawSize, 13u + 768 + 10 + 1);
    int status = -1;
    // Decoded pixels are compared, not file bytes, as the two headers may be laid out differently.
    EXPECT_EQ(Shell("giftopnm " + d + "/ours.gif 2>/dev/null | ppmtoppm", &status), Shell("giftopnm " + src + " | ppmtoppm"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("identify -format '%w %h' " + d + "/ours.gif"), "61 37");
    if (Have("file")) EXPECT_NE(Shell("file -b " + d + "/ours.gif").find("GIF image data"), Bytes::npos);
}

TEST_F(GifHeaders, BilevelPageKeepsItsPolarity) {
    const int w = 29, l = 7;
    Bytes idx;
    // The pattern shifts by one pixel a row, so a misplaced row or column shows up in the
    // comparison.
    for (int y = 0; y < l; ++y)
        for (int x = 0; x < w; ++x) idx += char((x + y) % 3 == 0 ? 1 : 0);
    WriteFile(d + "/idx", idx);
    int status = -1;
    Shell(Peers() + "gifdata " + d + "/lzw 1 " + d + "/idx", &status);
    ASSERT_EQ(status, 0);
    const Bytes lzw = ReadFile(d + "/lzw");
    // One-bit GIF data still use a code size of 2. That byte is dropped below, since the header
    // already ends with it.
    ASSERT_EQ(uint8_t(lzw[0]), 2);
    // Both rounds use the same coded data, so any change in the picture comes from the palette the
    // header writes.
    for (int negative : {0, 1}) {
        SCOPED_TRACE(negative);
        Page page(w, l, 1, 300);
        page.h()->negative = negative;
        WriteFileWith(d + "/bw.gif", [&](OBJ_Object* f) {
            ASSERT_EQ(helgif_WriteHeader(page.h(), f), 0);
            Put(f, lzw.substr(1));
        });
        const Pnm got = ParsePnm(Shell("giftopnm " + d + "/bw.gif 2>/dev/null | ppmtoppm"));
        // The size has to be right before the loop indexes the raster by three bytes a pixel.
        ASSERT_EQ(got.raster.size(), size_t(w) * l * 3);
        for (size_t i = 0; i < idx.size(); ++i) {
            // A zero pixel is black exactly when black-is-zero is set.
            const bool black = (idx[i] == 0) == (negative == 1);
            ASSERT_EQ(uint8_t(got.raster[3 * i]), black ? 0 : 255) << i;
        }
        // The reader must find the same polarity again: entry 0 black for negative, white
        // otherwise.
        Read back(d + "/bw.gif", kGif);
        ASSERT_EQ(back.result, 0);
        EXPECT_EQ(back.h()->colours->entries[0].red, negative ? 0 : 255);
    }
}

} // namespace
