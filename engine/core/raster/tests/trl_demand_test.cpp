// Demand loading from raw and strip-tiled files against pamcut, its widening and its reads.
#include "stage_testutil.h"

#include <dlfcn.h>
#include <random>

// Reads at the file layer: this program's own FLR_HugeRead stands in front of the engine's,
// counts and passes the call on.
static long g_fileReads = 0;
// The definition must keep the engine function's exact name, C linkage and signature, or calls
// would not arrive here.
extern "C" int32_t FLR_HugeRead(OBJ_Object* handle, void* buffer, int32_t count) {
    using Fn = int32_t (*)(OBJ_Object*, void*, int32_t);
    // RTLD_NEXT finds the next definition of the name after this program in the search order,
    // which is the engine's. Looking it up in the usual way would find this function again and
    // recurse without end. The static keeps the pointer after the first call.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "FLR_HugeRead"));
    // The counter is not reset, so a test takes the difference between two readings.
    ++g_fileReads;
    return real(handle, buffer, count);
}

using rastertest::Collected;
using rastertest::Path;

namespace {

struct Image {
    std::string path;      // the file the store lies over
    rastertest::Pnm pnm;   // the netpbm source, for pamcut
    std::string pnmPath;
    // 8 for gray or 1 for black and white; line and tile sizes in bytes are derived from it.
    int bits;
    int tileWidth, tileLength; // 0: one strip
};

// A store over the file; raw files keep the netpbm header in front of the raster.
OBJ_Object* StoreOver(rastertest::File& f, const Image& im) {
    const int w = im.pnm.width, h = im.pnm.height;
    // Rounded up to whole bytes: 301 one-bit pixels take 38 bytes.
    const int bpl = (w * im.bits + 7) / 8;
    RSL_FileLayout l{};
    l.width = w;
    l.length = h;
    l.bitsPerSample = im.bits;
    std::vector<uint32_t> offsets, counts;
    if (!im.tileWidth) {
        // In a complete netpbm file the difference between the two sizes is the length of the
        // header. The file is moved past it, so the single strip is entered below with offset 0
        // and not with the header's length.
        int64_t at = int64_t(rastertest::ReadBytes(im.path).size() - im.pnm.raster.size());
        int32_t high = 0;
        FLR_Seek(f.h, int32_t(at), &high, FLR_SEEK_SET);
        l.tileWidth = w;
        l.tileLength = h;
        l.bytesPerLine = bpl;
        offsets = {0};
        counts = {uint32_t(bpl * h)};
        l.dataType = TRL_FILERAW;
    } else {
        // Both counts round up, so tiles at the right and bottom edges are included: 301 x 211 in
        // tiles of 64 x 16 is 5 across and 14 down.
        int across = (w + im.tileWidth - 1) / im.tileWidth, down = (h + im.tileLength - 1) / im.tileLength;
        int tbl = im.tileWidth * im.bits / 8;
        for (int i = 0; i < across * down; ++i) {
            // Edge tiles are stored at full size, so tile i starts at i times the tile size. At 8
            // bits a 64 x 16 tile has 1024 bytes and tile 5 starts at 5120.
            offsets.push_back(uint32_t(i * tbl * im.tileLength));
            counts.push_back(uint32_t(tbl * im.tileLength));
        }
        l.tileWidth = im.tileWidth;
        l.tileLength = im.tileLength;
        l.bytesPerLine = tbl;
        l.dataType = TRL_FILERAW2;
    }
    l.strips = int32_t(offsets.size());
    // The layout points into vectors local to this function, so these pointers are valid no longer
    // than the call that returns the store.
    l.offsets = offsets.data();
    l.byteCounts = counts.data();
    return RSL_AllocFileRastLayout(f.h, &l);
}

// Cuts the netpbm raster into tiles, in tile order, padding the edges with zeros.
std::string Tiled(const rastertest::Pnm& p, int bits, int tw, int tl) {
    // Copying goes by whole bytes, so the tile width times the bits must be a multiple of 8. This
    // layout has to agree with the offsets StoreOver computes.
    const int bpl = (p.width * bits + 7) / 8, tbl = tw * bits / 8;
    int across = (p.width + tw - 1) / tw, down = (p.height + tl - 1) / tl;
    // Bytes go out line by line within a tile, then tile by tile across, then down. For 301 gray
    // pixels and 64-wide tiles, the fifth tile covers bytes 256 to 319, and 301 to 319 are zero.
    std::string out;
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx)
            for (int y = ty * tl; y < ty * tl + tl; ++y)
                for (int b = tx * tbl; b < tx * tbl + tbl; ++b)
                    out.push_back(y < p.height && b < bpl ? p.raster[size_t(y * bpl + b)] : 0);
    return out;
}

// rect is the rectangle after the open, possibly wider than the request; bytes holds the lines
// joined in order of arrival, and messages keeps their number.
struct Result {
    int32_t open = -1, run = -1, lines = 0, width = 0, dataError = 0;
    RSL_Rect rect{};
    std::string bytes;
    size_t messages = 0;
};

// rect is a copy that the open widens in place. The caller's request is unchanged, and the widened
// form comes back in the result for comparison.
Result Load(const Image& im, RSL_Rect rect) {
    Result r;
    rastertest::File f(im.path, FLR_READ);
    OBJ_Object* store = StoreOver(f, im);
    EXPECT_NE(store, nullptr);
    PipeLine* p = ICL_OpenPipeLine();
    Collected col;
    RSL_Con* handle = nullptr;
    r.open = TRL_OpenDemandLoad(p, &rect, &r.lines, &r.width, store, &handle);
    if (r.open == 0) {
        // Gray lines are labelled as 8-bit pixels, while one-bit lines keep the raw file form.
        EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, im.bits == 8 ? TRL_8BIT : TRL_FILERAW);
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(rastertest::AddCollect(p, &col), 0);
        r.run = ICL_PoolCopy(p);
        r.dataError = p->dataError;
    }
    // The source reads from the store, so the pipeline is closed before the store is destroyed.
    ICL_ClosePipeLine(p);
    OBJ_DestroyObjectTrace(store, VX_HERE);
    r.rect = rect;
    for (auto& m : col.messages) r.bytes += m;
    r.messages = col.messages.size();
    return r;
}

std::string Pamcut(const Image& im, const RSL_Rect& r) {
    std::string out = Path("cut.pnm");
    // Widening to whole bytes can pass the last pixel of the image: with width 301 the last byte
    // reaches pixel 303. pamcut can cut only pixels that exist, so the width is clipped. Both
    // still give the same number of bytes, and the extra bits are padding. Rectangle ends are
    // inclusive, hence the + 1.
    int width = std::min(r.lastPixel, im.pnm.width - 1) - r.firstPixel + 1;
    EXPECT_EQ(rastertest::Run({"/usr/bin/pamcut", "-left", std::to_string(r.firstPixel), "-top",
                               std::to_string(r.firstLine), "-width", std::to_string(width), "-height",
                               std::to_string(r.lastLine - r.firstLine + 1), im.pnmPath},
                              out),
              0);
    return rastertest::ReadPnm(out).raster;
}

TEST(DemandLoad, WideningAndBlockReads) {
    REQUIRE_PEER("/usr/bin/pbmmake");
    Image im;
    im.pnmPath = im.path = Path("lines.pbm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/pbmmake", "-gray", "8000", "1000"}, im.path), 0);
    im.pnm = rastertest::ReadPnm(im.path);
    im.bits = 1;
    im.tileWidth = im.tileLength = 0;
    Result r = Load(im, {3, 12, 5, 9});
    EXPECT_EQ(r.open, 0);
    EXPECT_EQ(r.rect.firstPixel, 0);
    EXPECT_EQ(r.rect.lastPixel, 15);
    EXPECT_EQ(r.width, 16);
    EXPECT_EQ(r.lines, 5);
    EXPECT_EQ(r.bytes.size(), 10u);
    EXPECT_EQ(r.bytes.substr(0, 2), im.pnm.raster.substr(5 * 1000, 2));

    // Full-width lines of 1000 bytes: 400 lines in blocks of 100, 1000 in one block, 2 one by one.
    struct Case {
        int lines;
        long reads;
    };
    for (const Case& c : std::vector<Case>{{400, 4}, {1000, 1}, {2, 2}}) {
        SCOPED_TRACE(c.lines);
        rastertest::File f(im.path, FLR_READ);
        OBJ_Object* store = StoreOver(f, im);
        RSL_Rect rect{0, 7999, 0, c.lines - 1};
        int32_t lines = 0, width = 0;
        RSL_Con* handle = nullptr;
        PipeLine* p = ICL_OpenPipeLine();
        Collected col;
        ASSERT_EQ(TRL_OpenDemandLoad(p, &rect, &lines, &width, store, &handle) | rastertest::AddCollect(p, &col), 0);
        // The count starts after the open, so reads made while opening do not matter.
        long before = g_fileReads;
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        EXPECT_EQ(g_fileReads - before, c.reads);
        ICL_ClosePipeLine(p);
        OBJ_DestroyObjectTrace(store, VX_HERE);
        // However many lines one read brings, they go on as one message per line.
        ASSERT_EQ(col.messages.size(), size_t(c.lines));
        EXPECT_TRUE(col.messages.back() == im.pnm.raster.substr(size_t(c.lines - 1) * 1000, 1000));
    }
}

TEST(DemandLoad, RectanglesEqualPamcut) {
    REQUIRE_PEER("/usr/bin/pgmnoise");
    REQUIRE_PEER("/usr/bin/pamcut");
    REQUIRE_PEER("/usr/bin/pbmmake");
    std::vector<Image> images;
    std::string pgm = Path("noise.pgm"), pbm = Path("noise.pbm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/pgmnoise", "-randomseed", "5", "301", "211"}, pgm), 0);
    ASSERT_EQ(rastertest::Run({"/usr/bin/pgmtopbm", "-threshold", pgm}, pbm), 0);
    // Both depths run through three layouts: the raw file as one strip, small tiles, and strips
    // one tile wide.
    for (auto [src, bits] : {std::pair{pgm, 8}, std::pair{pbm, 1}}) {
        Image raw;
        raw.pnmPath = raw.path = src;
        raw.pnm = rastertest::ReadPnm(src);
        raw.bits = bits;
        raw.tileWidth = raw.tileLength = 0;
        images.push_back(raw);
        Image tiled = raw;
        tiled.tileWidth = 64;
        tiled.tileLength = 16;
        tiled.path = src + ".tiles";
        rastertest::WriteBytes(tiled.path, Tiled(raw.pnm, bits, 64, 16));
        images.push_back(tiled);
        Image strips = raw;
        // 304 is 301 rounded up to a multiple of 8. At one bit this is the 38 bytes a line already
        // has; at 8 bits each line gains 3 padding bytes.
        strips.tileWidth = bits == 8 ? 304 : 304; // strips: one tile across
        // 211 lines make 5 strips, the last with 11 real lines and 39 of zeros.
        strips.tileLength = 50;
        strips.path = src + ".strips";
        rastertest::WriteBytes(strips.path, Tiled(raw.pnm, bits, 304, 50));
        images.push_back(strips);
    }
    std::mt19937 rng(11);
    for (const Image& im : images) {
        for (int k = 0; k < 6; ++k) {
            int x1 = int(rng() % 301), x2 = int(rng() % 301), y1 = int(rng() % 211), y2 = int(rng() % 211);
            // Ordering the two random corners gives a rectangle inside the image, possibly a
            // single pixel or line.
            RSL_Rect want{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
            SCOPED_TRACE(im.path + " " + std::to_string(want.firstPixel) + "," + std::to_string(want.lastPixel) +
                         " " + std::to_string(want.firstLine) + "," + std::to_string(want.lastLine));
            Result r = Load(im, want);
            ASSERT_EQ(r.open, 0);
            EXPECT_EQ(r.run, 0);
            EXPECT_EQ(r.dataError, 0);
            EXPECT_EQ(r.lines, want.lastLine - want.firstLine + 1);
            EXPECT_EQ(r.messages, size_t(r.lines));
            // The load may add pixels on either side but not drop any. The comparison therefore
            // cuts the returned rectangle, not the requested one.
            EXPECT_LE(r.rect.firstPixel, want.firstPixel);
            EXPECT_GE(r.rect.lastPixel, want.lastPixel);
            EXPECT_TRUE(r.bytes == Pamcut(im, r.rect));
        }
    }
}

TEST(DemandLoad, ShortFilesAndBadRequests) {
    REQUIRE_PEER("/usr/bin/pgmnoise");
    std::string pgm = Path("short.pgm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/pgmnoise", "-randomseed", "2", "100", "100"}, pgm), 0);
    Image im;
    im.pnmPath = im.path = pgm;
    im.pnm = rastertest::ReadPnm(pgm);
    im.bits = 8;
    im.tileWidth = im.tileLength = 0;
    // The file loses its last 30 lines: the data ends early and says so.
    std::string bytes = rastertest::ReadBytes(pgm);
    rastertest::WriteBytes(pgm, bytes.substr(0, bytes.size() - 3000));
    // A full-width and a narrow rectangle are both tried. Ending early is not a failed run: the
    // return is 0, and the loss shows in dataError and the message count.
    for (RSL_Rect rect : {RSL_Rect{0, 99, 0, 99}, RSL_Rect{10, 20, 0, 99}}) {
        Result r = Load(im, rect);
        EXPECT_EQ(r.open, 0);
        EXPECT_EQ(r.run, 0);
        EXPECT_EQ(r.dataError, 1);
        EXPECT_LT(r.messages, 100u);
    }
    // The image is 100 pixels wide, so a rectangle starting at pixel 200 has nothing in it and the
    // open refuses it.
    Result outside = Load(im, {200, 300, 0, 5});
    EXPECT_EQ(outside.open, -1);
    // Tiles whose byte counts cannot hold the tile fail the stage.
    Image tiled = im;
    tiled.tileWidth = 64;
    tiled.tileLength = 16;
    tiled.path = pgm + ".tiles";
    // 100 x 100 in tiles of 64 x 16 is 2 across and 7 down at 1024 bytes a tile. 5000 bytes hold
    // four whole tiles and 904 bytes of the fifth, while the layout still promises 1024 for each.
    // The open succeeds, and the run returns 0 with dataError set.
    rastertest::WriteBytes(tiled.path, Tiled(im.pnm, 8, 64, 16).substr(0, 5000));
    Result t = Load(tiled, {0, 99, 0, 99});
    EXPECT_EQ(t.open, 0);
    EXPECT_EQ(t.run, 0);
    EXPECT_EQ(t.dataError, 1);
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect rect{0, 1, 0, 1};
    int32_t lines, width;
    RSL_Con* handle;
    // Missing width and store pointers are answered with -1.
    EXPECT_EQ(TRL_OpenDemandLoad(p, &rect, &lines, nullptr, nullptr, &handle), -1);
    // A raster in memory has no file behind it, so a demand load over it is refused even though
    // its size would fit the rectangle.
    OBJ_Object* memory = RSL_AllocRast(10, 10, 10, 1);
    EXPECT_EQ(TRL_OpenDemandLoad(p, &rect, &lines, &width, memory, &handle), -1);
    OBJ_DestroyObjectTrace(memory, VX_HERE);
    ICL_ClosePipeLine(p);
}

} // namespace
