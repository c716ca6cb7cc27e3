// Packed lines and run tables, flips, bitmap rows and line records; and the round trip of
// netpbm files through run tables and a store.
#include "stage_testutil.h"

#include <random>

#include "../pipeline/trl_words.h"
#include "vx/sel_bmap.h"

using rastertest::Collected;

namespace {

// Message bytes come back as native int32 table entries. memcpy is used because a string's bytes
// need not be aligned for int32_t, and the division drops a tail shorter than 4 bytes.
std::vector<int32_t> AsInts(const std::string& s) {
    std::vector<int32_t> v(s.size() / 4);
    memcpy(v.data(), s.data(), v.size() * 4);
    return v;
}

// One line through the packed-to-run-table stage, from a buffer of exactly its bytes.
std::vector<int32_t> StageTable(const std::vector<uint8_t>& line, int32_t width, int32_t* result = nullptr) {
    // An empty line still gets a 1-byte block, because malloc(0) may return null and the source is
    // to receive a real pointer with length 0.
    auto* exact = static_cast<uint8_t*>(malloc(line.size() ? line.size() : 1));
    if (!line.empty()) memcpy(exact, line.data(), line.size());
    PipeLine* p = ICL_OpenPipeLine();
    Collected c;
    EXPECT_EQ(TRL_OpenReadBuff(p, int32_t(line.size()), exact) | TRL_OpenMSBtoTBL(p, width) |
                  rastertest::AddCollect(p, &c),
              0);
    int32_t r = ICL_PoolCopy(p);
    if (result) *result = r;
    ICL_ClosePipeLine(p);
    // The source was given this pointer, so the buffer is freed after the pipeline is closed.
    free(exact);
    // A run that delivers nothing gives an empty table, which differs from a white line: that one
    // still has its closing entries.
    return c.messages.empty() ? std::vector<int32_t>{} : AsInts(c.messages[0]);
}

// Table entries are 1-based pixel positions where the colour changes, counted from an imagined
// white pixel before the line. The direct call returns the changes alone. The stage adds closing
// entries of width + 1: three after a line ending in white, four after one ending in black, where
// the first of them ends the open run.
TEST(BitLevel, PackedToRunTable) {
    struct Case {
        const char* name;
        std::vector<uint8_t> line;
        int32_t width;
        std::vector<int32_t> direct; // TRL_MSB_to_TBL
        std::vector<int32_t> stage;  // the stage's message
    };
    // In the first row, width 10, the bits of 0xC0 are pixels 9 and 10. The colour changes once,
    // at 9, and 11 closes the run. With 0x0F and width 6, pixels 5 and 6 are black and the last
    // two bits are ignored. Two 0xFF bytes for width 100 blacken pixels 1 to 16, and the missing
    // pixels count as white, so 17 is a change.
    const std::vector<Case> cases = {
        {"width 10 ending in two black pixels", {0x00, 0xC0}, 10, {9}, {9, 11, 11, 11, 11}},
        {"all white", {0, 0, 0, 0, 0, 0}, 44, {}, {45, 45, 45}},
        {"all black of width 8", {0xFF}, 8, {1}, {1, 9, 9, 9, 9}},
        {"a black word run", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}, 64, {1, 33, 64},
         {1, 33, 64, 65, 65, 65, 65}},
        {"padding bits beyond the width are not pixels", {0x0F}, 6, {5}, {5, 7, 7, 7, 7}},
        {"a short message ends in white", {0xFF, 0xFF}, 100, {}, {1, 17, 101, 101, 101}},
        {"an empty message is a white line", {}, 9, {}, {10, 10, 10}},
        {"alternating pixels", {0x55}, 8, {2, 3, 4, 5, 6, 7, 8}, {2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StageTable(c.line, c.width), c.stage);
        // The direct call takes no byte count, so it must not get a line shorter than its width. 2
        // bytes for width 100 hold 16 of 100 pixels and are skipped here, which is why their
        // direct column is empty.
        if (int32_t(c.line.size()) * 8 >= c.width) {
            // Room for a change at every pixel and three more entries; the returned count then
            // cuts the vector to what was written.
            std::vector<int32_t> out(size_t(c.width) + 3);
            int32_t n = TRL_MSB_to_TBL(c.line.data(), out.data(), c.width);
            out.resize(size_t(n));
            EXPECT_EQ(out, c.direct);
        }
    }
    // More transitions than a run table may hold end the branch.
    std::vector<uint8_t> busy(16251, 0x55);
    // 16251 bytes hold 130008 pixels, enough for width 130000. 0x55 starts white and changes at
    // every later pixel, so the line has 129999 transitions.
    int32_t r = 0;
    StageTable(busy, 130000, &r);
    EXPECT_EQ(r, ICL_BRANCH_DONE);
    // Lines of every width to 200 and some wider ones, whose words go four or eight at a time
    // with a rest (noise, long runs of either colour, padding bits set, and pixels that nearly
    // all alternate, a change at almost every one), against a walk over the pixels one by one,
    // through each path of words this processor runs, whole and from a message of half the line.
    using vx::trl::words::Path;
    std::vector<Path> paths;
    // Calling a path whose instructions the processor lacks would crash the test, so CanRun
    // filters the list first.
    for (Path path : {Path::Eight, Path::Four, Path::One})
        if (vx::trl::words::CanRun(path)) paths.push_back(path);
    // A missing path is reported but does not fail the test, so the list may be shorter on some
    // machines.
    if (paths.size() < 3) std::printf("[ note ] %zu of 3 word paths run on this processor\n", paths.size());
    // The fixed seed gives the same lines in every run, so a failure can be repeated from the
    // width and kind it prints.
    std::mt19937 rng(5);
    std::vector<int32_t> widths;
    for (int32_t width = 1; width <= 200; ++width) widths.push_back(width);
    for (int32_t width : {255, 256, 257, 319, 320, 321, 513, 1000, 2049, 10000}) widths.push_back(width);
    for (const int32_t width : widths) {
        std::vector<uint8_t> line(size_t(width + 7) / 8);
        for (int kind = 0; kind < 4; ++kind) {
            // Kind 1 is mostly white bytes and kind 2 mostly black ones with single black pixels
            // between. In kind 3 a rare 0xAA among 0x55 breaks the pattern: 0x55 ends in black and
            // 0xAA begins in black, so there is no change at that boundary.
            for (uint8_t& b : line)
                b = kind == 0   ? uint8_t(rng())
                    : kind == 1 ? uint8_t(rng() % 4 ? 0 : 0xFF)
                    : kind == 2 ? uint8_t(rng() % 4 ? 0xFF : 1u << (rng() % 8))
                                : uint8_t(rng() % 16 ? 0x55 : 0xAA);
            // The expected table is found pixel by pixel, and bytes from available onward read as
            // white. With width 16 and one byte 0xFF available, the changes are 1 and 9.
            const auto walk = [&](size_t available) {
                std::vector<int32_t> want;
                for (int32_t x = 0, before = 0; x < width; ++x) {
                    const size_t at = size_t(x / 8);
                    const int bit = at < available ? (line[at] >> (7 - x % 8)) & 1 : 0;
                    if (bit != before) want.push_back(x + 1);
                    before = bit;
                }
                return want;
            };
            const std::vector<int32_t> want = walk(line.size());
            std::vector<int32_t> out(size_t(width) + 3);
            // The public function is checked on the full line first. The loop below then names
            // each path itself, so the check does not depend on which path the public function
            // picks.
            out.resize(size_t(TRL_MSB_to_TBL(line.data(), out.data(), width)));
            EXPECT_EQ(out, want) << "width " << width << ", kind " << kind;
            for (Path path : paths) {
                // Half of a one-byte line is 0 bytes, so widths 1 to 8 also test the empty
                // message.
                for (const size_t available : {line.size(), line.size() / 2}) {
                    // Exactly the bytes the message holds, so that a read past them is caught.
                    std::vector<uint8_t> held(line.begin(), line.begin() + ptrdiff_t(available));
                    std::vector<int32_t> got(size_t(width) + 3);
                    got.resize(size_t(vx::trl::words::MsbToTbl(held.data(), int64_t(available), got.data(), width, path)));
                    EXPECT_EQ(got, walk(available))
                        << "width " << width << ", kind " << kind << ", path " << int(path) << ", bytes " << available;
                }
            }
        }
    }
}

// Entries are read in pairs: the first black pixel of a run, then the first white one after it,
// both 1-based. A pair that starts beyond the width sets nothing, which is how the closing entries
// end a table.
TEST(BitLevel, RunTableToPacked) {
    struct Case {
        const char* name;
        std::vector<int32_t> table;
        int32_t width;
        std::vector<uint8_t> line;
    };
    // In the clipped row, the run 5 to 39 is cut at width 12, so pixels 5 to 12 are set: 0x0F,
    // 0xF0. In the long run, 3 to 29 gives six bits in the first byte, two full bytes and five
    // bits in the last, 0xF8.
    const std::vector<Case> cases = {
        {"one black byte", {1, 9, 9, 9, 9}, 8, {0xFF}},
        {"runs beyond the width are clipped", {5, 40, 41, 41, 41}, 12, {0x0F, 0xF0}},
        {"a white line", {11, 11, 11}, 10, {0, 0}},
        {"whole bytes inside a long run", {3, 30, 33, 33, 33}, 32, {0x3F, 0xFF, 0xFF, 0xF8}},
        {"the stage answer of width 10", {9, 11, 11, 11, 11}, 10, {0x00, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer starts as 0xAA so that a white byte the function failed to write would show
        // up as a difference.
        std::vector<uint8_t> out(c.line.size(), 0xAA);
        EXPECT_EQ(TRL_TBL_to_MSB(c.table.data(), out.data(), c.width), int32_t(c.line.size()));
        EXPECT_EQ(out, c.line);
        // The stage reads only the entries its message holds.
        PipeLine* p = ICL_OpenPipeLine();
        Collected col;
        // The message is one entry short of the table. {1, 9, 9, 9, 9} goes in as 16 bytes, {1, 9,
        // 9, 9}, and must still give 0xFF.
        ASSERT_EQ(TRL_OpenReadBuff(p, int32_t(c.table.size() * 4) - 4, c.table.data()) |
                      TRL_OpenTBLtoMSB(p, c.width) | rastertest::AddCollect(p, &col),
                  0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        ASSERT_EQ(col.messages.size(), 1u);
        EXPECT_EQ(col.messages[0], std::string(c.line.begin(), c.line.end()));
    }
    // Runs of every length, some overlapping or past the width, set exactly their pixels.
    std::mt19937 rng(9);
    for (int k = 0; k < 400; ++k) {
        const int32_t width = 1 + int32_t(rng() % 700);
        std::vector<int32_t> table;
        std::vector<uint8_t> want(size_t(width + 7) / 8, 0);
        // Entries are added in pairs, so a table stops at 60 entries or 30 runs. This also bounds
        // the loop when a run that starts early moves the position back.
        for (int32_t at = 1 + int32_t(rng() % 20); at <= width && table.size() < 60;) {
            // About one run in eight starts up to 29 pixels early, so it can overlap the run
            // before it or begin below pixel 1.
            const int32_t start = rng() % 8 == 0 ? at - int32_t(rng() % 30) : at;
            // The end is exclusive, so a length of 0 makes an empty run that must set no pixel.
            const int32_t end = start + int32_t(rng() % (rng() % 4 ? 20 : 260));
            table.push_back(start);
            table.push_back(end);
            // The model clamps the run to pixels 1 to width. A run from -3 to 5 sets pixels 1 to
            // 4, which is 0xF0 in the first byte.
            for (int32_t x = std::max(start, 1); x < std::min(end, width + 1); ++x)
                want[size_t(x - 1) / 8] |= uint8_t(0x80 >> ((x - 1) % 8));
            at = end + 1 + int32_t(rng() % 40);
        }
        // The runs are complete pairs, so the table needs just the plain terminators, with no
        // extra entry to close a black run.
        for (int i = 0; i < TRL_TBL_TERMINATORS; ++i) table.push_back(width + 1);
        std::vector<uint8_t> out(want.size(), 0xAA);
        EXPECT_EQ(TRL_TBL_to_MSB(table.data(), out.data(), width), int32_t(want.size()));
        EXPECT_EQ(out, want) << k;
    }
}

TEST(BitLevel, FlipsBitmapRowsAndLineRecords) {
    uint8_t b[3] = {0x01, 0x0F, 0xA0};
    // Bit order is reversed within each byte: 0xA0 is 10100000 and becomes 00000101, or 0x05.
    icl_FlipBits(b, 3);
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[1], 0xF0);
    EXPECT_EQ(b[2], 0x05);
    // The count here is in 16-bit words, so 1 covers b[0] and b[1]. 0x80 turns back into 0x01 in
    // its own place; had the two reversed bytes also changed places, b[0] would be 0x0F.
    icl_FlipWords(b, 1);
    EXPECT_EQ(b[0], 0x01);

    struct Case {
        const char* name;
        int stage; // 0 flip bits, 1 flip bytes, 2 line records
        std::string in;
        std::string out;
        int32_t result;
    };
    std::string big(36001, 'x');
    // Strings with zero bytes are given an explicit length, since a plain literal would end at the
    // first zero. A line record is a 4-byte length, low byte first, then the data, then zeros up
    // to a multiple of 4: 4 + 5 = 9 is padded to 12, while 4 + 4 = 8 needs none.
    const std::vector<Case> cases = {
        {"bits", 0, std::string("\x01\x02\x80", 3), std::string("\x80\x40\x01", 3), 0},
        {"byte pairs", 1, "abcdef", "badcfe", 0},
        {"an odd byte stays last", 1, "abc", "bac", 0},
        {"a byte line longer than its buffer ends the branch", 1, big, "", ICL_BRANCH_DONE},
        {"a record of 5 bytes takes 12", 2, "hello", std::string("\x05\0\0\0hello\0\0\0", 12), 0},
        {"a record of 4 bytes takes 8", 2, "four", std::string("\x04\0\0\0four", 8), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeLine* p = ICL_OpenPipeLine();
        Collected col;
        int32_t open = TRL_OpenReadBuff(p, int32_t(c.in.size()), c.in.data());
        // Return codes are collected with OR, so open stays 0 only if every call returned 0.
        open |= c.stage == 0 ? TRL_OpenFlipBits(p, 7) : c.stage == 1 ? TRL_OpenFlipBytes(p) : TRL_OpenLINEtoDATA(p);
        // The label is read before the sink is added, while the stage just opened is the current
        // one.
        EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_MSB);
        open |= rastertest::AddCollect(p, &col);
        ASSERT_EQ(open, 0);
        EXPECT_EQ(ICL_PoolCopy(p), c.result);
        ICL_ClosePipeLine(p);
        // A case that ends the branch has no output to compare; its return code is the whole
        // check.
        if (c.result == 0) {
            ASSERT_EQ(col.messages.size(), 1u);
            EXPECT_EQ(col.messages[0], c.out);
        }
    }

    // A bottom-up 8-bit bitmap of 3 rows goes last row first, then ends.
    SEL_BMAP* bm = SEL_BMAP_Alloc(4, 3, 32, 0, 0, 256);
    ASSERT_NE(bm, nullptr);
    auto* px = reinterpret_cast<uint8_t*>(SEL_BMAP_GetAttrib(bm, SEL_BMAP_ATTR_PIXELS));
    // The row size is asked from the bitmap because rows may be padded beyond the 4 pixels. The
    // stage sends rows at this full size, padding included.
    int32_t rowBytes = int32_t(SEL_BMAP_GetAttrib(bm, SEL_BMAP_ATTR_ROW_BYTES));
    for (int row = 0; row < 3; ++row) memset(px + row * rowBytes, 'a' + row, size_t(rowBytes));
    // Memory rows 0, 1 and 2 hold 'a', 'b' and 'c'. With the bottom-up order set, 'c' must arrive
    // first and 'a' last.
    SEL_BMAP_SetAttrib(bm, SEL_BMAP_ATTR_ROW_ORDER, SEL_BMAP_ROWS_BOTTOM_UP);
    PipeLine* p = ICL_OpenPipeLine();
    Collected col;
    ASSERT_EQ(TRL_OpenBMAPtoLine(p, bm), 0);
    EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_8BIT);
    ASSERT_EQ(rastertest::AddCollect(p, &col), 0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(col.messages.size(), 3u);
    EXPECT_EQ(col.messages[0], std::string(size_t(rowBytes), 'c'));
    EXPECT_EQ(col.messages[2], std::string(size_t(rowBytes), 'a'));
    EXPECT_EQ(col.ends, 1);
    SEL_BMAP_Free(bm);
    // One-bit rows are labelled run tables; their users add the converter behind them.
    SEL_BMAP* mono = SEL_BMAP_Alloc(16, 2, 32, 0, 0, 2);
    p = ICL_OpenPipeLine();
    ASSERT_EQ(TRL_OpenBMAPtoLine(p, mono), 0);
    EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_TBL);
    ICL_ClosePipeLine(p);
    SEL_BMAP_Free(mono);
    SEL_BMAP* odd = SEL_BMAP_Alloc(4, 3, 32, 0, 0, 16);
    // A bitmap that reports 4 bits per pixel is refused when the stage is opened, before any data
    // moves.
    SEL_BMAP_SetAttrib(odd, SEL_BMAP_ATTR_BITS, 4);
    p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenBMAPtoLine(p, odd), -1);
    ICL_ClosePipeLine(p);
    SEL_BMAP_Free(odd);
}

// file source -> lines -> run tables -> line records -> store; store -> run tables ->
// packed lines -> disk: the raster of the PBM comes back.
void RoundTrip(const std::string& pbm, const std::string& out) {
    rastertest::Pnm in = rastertest::ReadPnm(pbm);
    // Kind '4' is the packed binary PBM, whose rows are whole bytes with the first pixel in the
    // top bit, the layout the packed stages take.
    ASSERT_EQ(in.kind, '4');
    const int32_t w = in.width, h = in.height, bpl = (w + 7) / 8;
    ASSERT_EQ(int64_t(in.raster.size()), int64_t(bpl) * h);
    OBJ_Object* store = RSL_AllocRast(w, h, w, 1);
    // The store is marked as holding run tables before anything is written, because the records
    // written below contain run tables and not packed pixels.
    static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE))->dataType = TRL_TBL;
    {
        rastertest::File f(pbm, FLR_READ);
        // The raster is the tail of the file, so its start is the file size less the raster size,
        // whatever the length of the header.
        int64_t rasterAt = int64_t(rastertest::ReadBytes(pbm).size() - in.raster.size());
        int32_t high = 0;
        FLR_Seek(f.h, int32_t(rasterAt), &high, FLR_SEEK_SET);
        RSL_Rect all{};
        rastertest::StoreWriter writer{RSL_OpenRast(store, &all, RSL_OPEN_WRITE)};
        // Blocks from the disk need not end at line ends, while the run-table stage takes one
        // message as one line. The cutter regroups the bytes into messages of bpl bytes.
        rastertest::Cutter cut{bpl, {}};
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(TRL_OpenReadDisk(p, f.h, bpl * h) | rastertest::AddCutter(p, &cut) | TRL_OpenMSBtoTBL(p, w) |
                      TRL_OpenLINEtoDATA(p) |
                      ICL_AddTransToPipe(p, rastertest::StoreWriterProc, &writer, 0, ICL_KIND_SINK, TRL_MSB),
                  0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        // The sink writes through writer.handle, so the pipeline is closed before the handle is.
        ICL_ClosePipeLine(p);
        RSL_CloseRast(writer.handle);
    }
    {
        rastertest::File f(out, FLR_WRITE);
        // Both ends of the rectangle are inclusive: width 8 is pixels 0 to 7.
        RSL_Rect rect{0, w - 1, 0, h - 1};
        int32_t lines = 0, width = 0;
        RSL_Con* handle = nullptr;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(TRL_OpenDATAtoLINE(p, &rect, &lines, &width, store, &handle), 0);
        // Opening the store source fills in lines, width and handle. Its lines are run tables, so
        // the converter to packed pixels has to follow before the disk sink.
        EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_TBL);
        EXPECT_EQ(lines, h);
        EXPECT_EQ(width, w);
        EXPECT_NE(handle, nullptr);
        ASSERT_EQ(TRL_OpenTBLtoMSB(p, w) | TRL_OpenWriteDisk(p, f.h), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        // A source can stop early while the run still returns 0, so the error flag is checked
        // separately.
        EXPECT_EQ(p->dataError, 0);
        ICL_ClosePipeLine(p);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
    // The output file's scope has ended before the bytes are read back. Run tables do not carry
    // padding bits and the converter writes them as zeros, so the files match only when the PBM
    // has zero padding. EXPECT_TRUE keeps a failure from printing two whole rasters.
    EXPECT_TRUE(rastertest::ReadBytes(out) == in.raster) << pbm;
}

TEST(BitLevel, NetpbmRoundTrip) {
    REQUIRE_PEER("/usr/bin/pbmtext");
    REQUIRE_PEER("/usr/bin/pbmmake");
    REQUIRE_PEER("/usr/bin/pamcut");
    REQUIRE_PEER("/usr/bin/convert");
    using rastertest::Path;
    using rastertest::Run;
    std::string text = Path("text.pbm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/pbmtext", "Raster Tovane round trip: the quick brown fox jumps over the lazy dog"},
                  text), 0);
    rastertest::Pnm t = rastertest::ReadPnm(text);
    // One thresholded noise page (the peer is slow to start); the widths are cut from it.
    std::string noise = Path("noise.pbm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/convert", "-size", "1728x29", "-seed", "7", "xc:gray50", "+noise", "Random",
                   "-colorspace", "gray", "-threshold", "50%", "pbm:" + noise}),
              0);
    // The widths are a single pixel, both sides of a byte and of a 32-bit word, and the full noise
    // page.
    for (int w : {1, 7, 8, 31, 32, 33, 1728}) {
        SCOPED_TRACE(w);
        std::string ws = std::to_string(w);
        std::string cut = Path("text" + ws + ".pbm");
        // Wider cuts than the text page cannot be made, so those widths run on the gray and noise
        // pages alone.
        if (w <= t.width) {
            ASSERT_EQ(rastertest::Run({"/usr/bin/pamcut", "-left", "3", "-width", ws, text}, cut), 0);
            RoundTrip(cut, Path("out_text" + ws));
        }
        std::string gray = Path("gray" + ws + ".pbm");
        ASSERT_EQ(rastertest::Run({"/usr/bin/pbmmake", "-gray", ws, "37"}, gray), 0);
        RoundTrip(gray, Path("out_gray" + ws));
        std::string raw = Path("noise" + ws + ".pbm");
        ASSERT_EQ(rastertest::Run({"/usr/bin/pamcut", "-left", "0", "-width", ws, noise}, raw), 0);
        RoundTrip(raw, Path("out_noise" + ws));
    }
    // 1001 pixels take 126 bytes, the last holding one pixel and seven padding bits.
    std::string wide = Path("gray1001.pbm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/pbmmake", "-gray", "1001", "37"}, wide), 0);
    RoundTrip(wide, Path("out_gray1001"));
}

} // namespace
