// The raster store: packing into buffers, the trim at close, sub-strips, strips across,
// duplicates, the chain, and file-backed handles that keep their own positions.
#include "stage_testutil.h"

#include <cstring>
#include <numeric>

#include "vx/rmm.h"

namespace {

// The tests look past the handle calls into the record itself, to check blocks, sub-strips and
// links directly. The pointer belongs to the object and is valid until that object is destroyed.
Rast* Rec(OBJ_Object* o) { return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE)); }

// Follows the block chain of one strip in stored order; a strip without blocks gives an empty
// vector.
std::vector<int32_t> BlockLengths(const Rast* r, int slot = 0) {
    std::vector<int32_t> v;
    for (RSL_Block* b = r->slots[slot].first; b; b = b->next) v.push_back(b->length);
    return v;
}

// Holds one raster for the length of a test. With the defaults the strip is as wide as the image,
// so all data goes to slot 0.
struct Store {
    OBJ_Object* o;
    explicit Store(int32_t width = 100, int32_t length = 1000, int32_t tile = 100, int32_t planes = 1)
        : o(RSL_AllocRast(width, length, tile, planes)) {}
    ~Store() { OBJ_DestroyObjectTrace(o, VX_HERE); }
    Rast* r() const { return Rec(o); }
};

TEST(RasterStore, PackingTable) {
    // The pieces are what the caller adds, one RSL_AddBlock each; blocks and capacities are what
    // the store has made of them once it is closed.
    struct Case {
        const char* name;
        int32_t form;
        int32_t flags;
        std::vector<int32_t> pieces;
        std::vector<int32_t> blocks;    // lengths after the close
        std::vector<size_t> capacities; // buffer sizes after the close
    };
    // A buffer holds 64100 bytes. G4 data may be cut anywhere: of 64000 + 200 bytes, 100 fill the
    // first buffer and 100 start the next. TBL and 8-bit lines stay whole, so the same 200 bytes
    // all go to a new buffer. 150000 bytes give two full buffers and 21800 left over. That last
    // buffer is trimmed, while one holding 60000 keeps its full size.
    const std::vector<Case> cases = {
        {"64100 bytes fill one buffer", TRL_G4, RSL_OPEN_WRITE, {64100}, {64100}, {64100}},
        {"one more byte starts a second", TRL_G4, RSL_OPEN_WRITE, {64100, 1}, {64100, 1}, {64100, 1}},
        {"a TBL line that does not fit starts a new buffer", TRL_TBL, RSL_OPEN_WRITE, {64000, 200},
         {64000, 200}, {64100, 200}},
        {"G4 data fills the room first", TRL_G4, RSL_OPEN_WRITE, {64000, 200}, {64100, 100}, {64100, 100}},
        {"a close after 1000 bytes trims", TRL_G4, RSL_OPEN_WRITE, {600, 400}, {1000}, {1000}},
        {"60000 bytes keep their buffer", TRL_TBL, RSL_OPEN_WRITE, {30000, 30000}, {60000}, {64100}},
        {"a big piece is cut into buffers", TRL_G4, RSL_OPEN_WRITE, {150000}, {64100, 64100, 21800},
         {64100, 64100, 21800}},
        {"unpacked pieces are blocks of their own", TRL_G4, RSL_OPEN_WRITE | RSL_OPEN_UNPACKED,
         {10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
        {"a line longer than a buffer stays whole", TRL_8BIT, RSL_OPEN_WRITE, {8, 70000, 8},
         {8, 70000, 8}, {8, 70000, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        // Set before any data is added, because the form decides whether a piece may be split
        // between buffers.
        s.r()->dataType = c.form;
        RSL_Rect rect{0, 0, 0, 0};
        RSL_Con* h = RSL_OpenRast(s.o, &rect, c.flags);
        ASSERT_NE(h, nullptr);
        // The empty rectangle passed to a write open comes back filled in with the whole image.
        EXPECT_EQ(rect.lastPixel, 99);
        EXPECT_EQ(rect.lastLine, 999);
        int32_t total = std::accumulate(c.pieces.begin(), c.pieces.end(), 0);
        std::vector<uint8_t> data(static_cast<size_t>(total));
        // The pattern repeats every 256 bytes and 64100 is not a multiple of that, so lost,
        // doubled or swapped buffers change the joined bytes.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
        int32_t at = 0;
        for (int32_t n : c.pieces) {
            EXPECT_EQ(RSL_AddBlock(h, 0, n, data.data() + at), 0);
            at += n;
        }
        // The trim happens here, so lengths and capacities are read only after the close.
        EXPECT_EQ(RSL_CloseRast(h), 0);
        EXPECT_EQ(BlockLengths(s.r()), c.blocks);
        std::vector<size_t> caps;
        std::string joined;
        int32_t offset = 0;
        for (RSL_Block* b = s.r()->slots[0].first; b; b = b->next) {
            caps.push_back(RMM_Size(b->data));
            // A block's offset is the sum of the lengths before it: the third block of the
            // 150000-byte piece starts at 128200.
            EXPECT_EQ(b->offset, offset);
            offset += b->length;
            joined.append(reinterpret_cast<char*>(b->data), size_t(b->length));
        }
        // The allocator may round a trimmed block up by a few bytes.
        ASSERT_EQ(caps.size(), c.capacities.size());
        for (size_t i = 0; i < caps.size(); ++i) {
            EXPECT_GE(caps[i], c.capacities[i]) << i;
            EXPECT_LT(caps[i], c.capacities[i] + 32) << i;
        }
        EXPECT_EQ(joined, std::string(data.begin(), data.end()));
        // Reading gives the blocks back in order.
        RSL_Rect all{0, 99, 0, 999};
        h = RSL_OpenRast(s.o, &all, RSL_OPEN_READ);
        std::string read;
        int32_t n = 0;
        while (uint8_t* b = RSL_GetBlock(h, 0, &n)) read.append(reinterpret_cast<char*>(b), size_t(n));
        // At the end of the data the call answers null and also sets the length to 0.
        EXPECT_EQ(n, 0);
        EXPECT_EQ(read, joined);
        RSL_CloseRast(h);
    }
}

TEST(RasterStore, SubStripsAndDuplicates) {
    Store s(100, 1000, 100);
    s.r()->dataType = TRL_G4;
    RSL_Rect rect{};
    // Unpacked, each 100-byte piece becomes a block of its own, so each sub-strip added below
    // begins at the start of a block.
    RSL_Con* w = RSL_OpenRast(s.o, &rect, RSL_OPEN_WRITE | RSL_OPEN_WHOLE | RSL_OPEN_UNPACKED);
    ASSERT_NE(w, nullptr);
    const uint8_t state[3] = {1, 2, 3};
    for (int k = 0; k < 3; ++k) {
        std::string piece(100, char('a' + k));
        ASSERT_EQ(RSL_AddSS(w, 0, k * 100, k * 256, k, k == 2 ? 3 : 0, state), 0);
        ASSERT_EQ(RSL_AddBlock(w, 0, 100, piece.data()), 0);
    }
    EXPECT_EQ(RSL_AddSS(w, 0, 50, 900, 0, 0, nullptr), -1); // before the last block
    RSL_CloseRast(w);
    // Without flag 4 no sub-strip may be added.
    w = RSL_OpenRast(s.o, &rect, RSL_OPEN_WRITE | RSL_OPEN_UNPACKED);
    EXPECT_EQ(RSL_AddSS(w, 0, 300, 1000, 0, 0, nullptr), -1);
    RSL_CloseRast(w);

    RSL_Rect want{0, 99, 500, 600};
    RSL_Con* h = RSL_OpenRast(s.o, &want, RSL_OPEN_READ);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(want.firstLine, 256);
    EXPECT_EQ(RSL_GetSSLineCon(h, 0), 256);
    EXPECT_EQ(RSL_GetSSBitCon(h, 0), 1);
    EXPECT_EQ(RSL_GetSSByteOffset(h, 0), 100);
    int32_t n = 0;
    uint8_t* b = RSL_GetBlock(h, 0, &n);
    ASSERT_EQ(n, 100);
    // The second write open above added nothing and left the stored blocks in place.
    EXPECT_EQ(b[0], 'b');
    RSL_CloseRast(h);
    // The last sub-strip and its state bytes.
    want = {0, 99, 520, 600};
    h = RSL_OpenRast(s.o, &want, RSL_OPEN_READ);
    EXPECT_EQ(want.firstLine, 512);
    EXPECT_EQ(RSL_GetSSNumDataCon(h, 0), 3);
    EXPECT_EQ(RSL_GetSSDataCon(h, 0)[2], 3);
    RSL_CloseRast(h);

    OBJ_Object* dup = RSL_DupRast(s.o);
    ASSERT_NE(dup, nullptr);
    // The duplicate takes the data into buffers of its own but leaves the sub-strips behind.
    EXPECT_EQ(Rec(dup)->slots[0].firstSS, nullptr);
    EXPECT_EQ(BlockLengths(Rec(dup)), BlockLengths(s.r()));
    EXPECT_NE(Rec(dup)->slots[0].first->data, s.r()->slots[0].first->data);
    EXPECT_EQ(memcmp(Rec(dup)->slots[0].first->next->data, "bbbb", 4), 0);
    // Without sub-strips a one-strip store is read from its top.
    want = {0, 99, 500, 600};
    h = RSL_OpenRast(dup, &want, RSL_OPEN_READ);
    EXPECT_EQ(want.firstLine, 0);
    // The caller asked for reading alone; the open itself sets this flag when it has to start from
    // the top.
    EXPECT_EQ(h->flags & RSL_OPEN_WHOLE, RSL_OPEN_WHOLE);
    RSL_CloseRast(h);
    OBJ_DestroyObjectTrace(dup, VX_HERE);

    // A full copy keeps the sub-strips, pointing into its own blocks: it is read from each
    // start as the store is.
    OBJ_Object* copy = RSL_CopyRast(s.o);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(BlockLengths(Rec(copy)), BlockLengths(s.r()));
    // One read position: the line asked for, then the line, bit, byte offset and number of state
    // bytes of the sub-strip that should be chosen, and the first byte of its block.
    struct Start {
        int32_t asked, line, bit, offset, states;
        char first;
    };
    const Start starts[] = {{0, 0, 0, 0, 0, 'a'}, {300, 256, 1, 100, 0, 'b'}, {520, 512, 2, 200, 3, 'c'}};
    for (OBJ_Object* o : {s.o, copy}) {
        for (const Start& t : starts) {
            SCOPED_TRACE(t.asked);
            // Made anew for each open, because the open overwrites the first line.
            RSL_Rect at{0, 99, t.asked, 999};
            h = RSL_OpenRast(o, &at, RSL_OPEN_READ);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(at.firstLine, t.line);
            EXPECT_EQ(RSL_GetSSBitCon(h, 0), t.bit);
            EXPECT_EQ(RSL_GetSSNumDataCon(h, 0), t.states);
            n = 0;
            b = RSL_GetBlock(h, 0, &n);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(n, 100);
            EXPECT_EQ(b[0], t.first);
            RSL_CloseRast(h);
        }
    }
    const RSL_SS* a = s.r()->slots[0].firstSS;
    // Both lists are walked in step until both have ended. If one is shorter, the assertion stops
    // the test before the loop step can follow a null pointer.
    for (const RSL_SS* c = Rec(copy)->slots[0].firstSS; a || c; a = a->next, c = c->next) {
        ASSERT_TRUE(a && c);
        // A sub-strip of the copy must not point at a block of the store, or it would dangle once
        // the store is destroyed. One without a block is accepted.
        EXPECT_TRUE(!a->block || (c->block && c->block != a->block));
        EXPECT_TRUE(!a->state || c->state != a->state);
    }
    OBJ_DestroyObjectTrace(copy, VX_HERE);
}

TEST(RasterStore, StripsAcrossAndFields) {
    // A strip width of 0 is refused.
    EXPECT_EQ(RSL_AllocRast(100, 10, 0, 1), nullptr);
    {
        // An image narrower than its strip still has one strip, and a plane count of 0 is raised
        // to 1.
        Store narrow(50, 10, 100, 0);
        EXPECT_EQ(RSL_GetNumStrips(narrow.r()), 1);
        EXPECT_EQ(narrow.r()->planes, 1);
    }
    Store s(1000, 10, 256, 3);
    Rast* r = s.r();
    // 1000 pixels in strips of 256 need four, the last one partly used; three planes make 12
    // strips in all.
    EXPECT_EQ(r->stripsAcross, 4);
    EXPECT_EQ(RSL_GetNumStrips(r), 12);
    EXPECT_EQ(RSL_GetScale(r), 1.0);
    RSL_Rect rect{300, 600, 2, 5};
    RSL_Con* h = RSL_OpenRast(s.o, &rect, RSL_OPEN_READ);
    ASSERT_NE(h, nullptr);
    // Pixels 300 to 600 touch the second and third strips, so the rectangle widens to their edges,
    // 256 and 767.
    EXPECT_EQ(h->count, 2);
    EXPECT_EQ(rect.firstPixel, 256);
    EXPECT_EQ(rect.lastPixel, 767);
    r->dataType = TRL_PLANES;
    // The count follows the record's present form even on an open handle: two strips across times
    // three planes for separate planes, two for 8-bit data.
    EXPECT_EQ(RSL_GetNumStripsCon(h), 6);
    r->dataType = TRL_8BIT;
    EXPECT_EQ(RSL_GetNumStripsCon(h), 2);
    EXPECT_EQ(RSL_GetRSLCon(h), r);
    EXPECT_EQ(RSL_GetRastCon(h), s.o);
    // A strip index beyond the handle's strips gives null.
    EXPECT_EQ(RSL_GetUsingSSCon(h, 99), nullptr);
    RSL_CloseRast(h);
    RSL_Rect both{};
    // One handle cannot both read and write.
    EXPECT_EQ(RSL_OpenRast(s.o, &both, RSL_OPEN_READ | RSL_OPEN_WRITE), nullptr);
    EXPECT_EQ(RSL_OpenRast(s.o, nullptr, RSL_OPEN_READ), nullptr);

    // Getters accept a null record, but not all of them answer -1: the negative flag gives 0 and
    // the bits per sample give 1.
    EXPECT_EQ(RSL_GetDataType(nullptr), -1);
    EXPECT_EQ(RSL_GetScale(nullptr), -1.0);
    EXPECT_EQ(RSL_GetNegative(nullptr), 0);
    EXPECT_EQ(RSL_GetTWidth(nullptr), -1);
    EXPECT_EQ(RSL_SetClass(nullptr, 2), nullptr);
    EXPECT_EQ(RSL_GetNumStrips(nullptr), -1);
    EXPECT_EQ(RSL_GetBitsPerSample(nullptr), 1);
    EXPECT_EQ(RSL_IsLineDataType(r), 1);
    // Setters answer the record, so calls can be nested.
    RSL_SetImageWidth(RSL_SetTLength(r, 16), 999);
    EXPECT_EQ(RSL_GetTLength(r), 16);
    EXPECT_EQ(RSL_GetImageWidth(r), 999);
    const char tables[5] = "jpeg";
    // The length of 5 includes the terminating zero, which the string comparison below relies on.
    RSL_SetJpegTables(r, tables, 5);
    EXPECT_STREQ(static_cast<const char*>(RSL_GetJpegTables(r)), "jpeg");
}

TEST(RasterStore, Chains) {
    EXPECT_EQ(RSL_GetNext(nullptr), nullptr);
    OBJ_Object* base = RSL_AllocRast(10, 10, 10, 1);
    OBJ_Object* preview = RSL_AllocRast(5, 5, 5, 1);
    OBJ_Object* third = RSL_AllocRast(2, 2, 2, 1);
    // The class and the place in the chain are set at odds on purpose: the head is a preview and
    // the second raster is the base.
    Rec(base)->rastClass = RSL_CLASS_PREVIEW;
    Rec(preview)->rastClass = RSL_CLASS_BASE;
    Rec(third)->rastClass = RSL_CLASS_UNUSABLE;
    EXPECT_EQ(RSL_SetNext(base, preview), Rec(base));
    // The new raster goes to the end of the chain, and the answer is the record it was hung on,
    // here the preview rather than the one passed in.
    EXPECT_EQ(RSL_SetNext(base, third), Rec(preview));
    EXPECT_EQ(RSL_GetNext(base), preview);
    EXPECT_EQ(RSL_GetNext(preview), third);
    EXPECT_EQ(RSL_GetBaseRast(base), preview);
    // The search runs forward from the raster given. Nothing after the third is of the base class,
    // so the third itself comes back, whatever its class.
    EXPECT_EQ(RSL_GetBaseRast(third), third);
    OBJ_Object* dup = RSL_DupRast(base);
    ASSERT_NE(RSL_GetNext(dup), nullptr);
    // Duplicating the head duplicates its whole chain; the width of 2 identifies the third raster.
    EXPECT_EQ(Rec(RSL_GetNext(RSL_GetNext(dup)))->width, 2);
    OBJ_DestroyObjectTrace(dup, VX_HERE);
    OBJ_DestroyObjectTrace(base, VX_HERE); // the chain goes with it
}

TEST(RasterStore, FileBackedHandlesKeepTheirOwnPositions) {
    std::string bytes;
    // The file holds what the layout below needs: 8000 one-bit pixels are 1000 bytes a line, and
    // 200 lines make 200000 bytes.
    for (int i = 0; i < 200000; ++i) bytes.push_back(char(i % 251));
    std::string path = rastertest::Path("filestore.raw");
    rastertest::WriteBytes(path, bytes);
    // The raster reads through this handle, so the file stays open until after the raster is
    // destroyed.
    rastertest::File f(path, FLR_READ);
    const uint32_t offsets[1] = {0};
    const uint32_t counts[1] = {200000};
    RSL_FileLayout layout{8000, 200, 8000, 200, 1, offsets, counts, 1, 1000, TRL_FILERAW, nullptr};
    OBJ_Object* o = RSL_AllocFileRastLayout(f.h, &layout);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Rec(o)->kind, RSL_KIND_FILE);
    EXPECT_EQ(RSL_GetBitsPerSample(Rec(o)), 1);
    RSL_Rect a{0, 7999, 0, 199}, b = a;
    RSL_Con* ha = RSL_OpenRast(o, &a, RSL_OPEN_READ);
    RSL_Con* hb = RSL_OpenRast(o, &b, RSL_OPEN_READ);
    ASSERT_NE(ha, nullptr);
    ASSERT_NE(hb, nullptr);
    std::string ra, rb;
    int32_t n = 0;
    // Interleaved reads: neither handle moves the other's position.
    for (;;) {
        uint8_t* pa = RSL_GetBlock(ha, 0, &n);
        if (pa) ra.append(reinterpret_cast<char*>(pa), size_t(n));
        uint8_t* pb = RSL_GetBlock(hb, 0, &n);
        if (pb) rb.append(reinterpret_cast<char*>(pb), size_t(n));
        // Goes on until both handles are at their end in the same round, so one that ended early
        // would show as a short string.
        if (!pa && !pb) break;
    }
    EXPECT_EQ(ra, bytes);
    EXPECT_EQ(rb, bytes);
    RSL_CloseRast(ha);
    RSL_CloseRast(hb);
    EXPECT_EQ(RSL_AddBlock(nullptr, 0, 1, "x"), -1);
    RSL_Rect w{};
    // A file-backed raster can be opened for reading but not for writing.
    EXPECT_EQ(RSL_OpenRast(o, &w, RSL_OPEN_WRITE), nullptr);
    OBJ_DestroyObjectTrace(o, VX_HERE);
    // A layout whose strips do not cover the image is refused.
    RSL_FileLayout bad = layout;
    // Strips of 100 lines would need two to cover 200 lines, and the layout still names one.
    bad.tileLength = 100;
    EXPECT_EQ(RSL_AllocFileRastLayout(f.h, &bad), nullptr);
}

} // namespace

namespace {

TEST(RasterStore, FileStripsByColumnAndBrokenRecords) {
    // 3 x 2 tiles of 8 x 4 one-byte pixels; each tile's bytes tell which tile it is.
    std::string file;
    std::vector<uint32_t> offsets, counts;
    for (int t = 0; t < 6; ++t) {
        offsets.push_back(uint32_t(file.size()));
        counts.push_back(32);
        // One tile is 8 x 4 one-byte pixels, 32 bytes, matching the count given above.
        file += std::string(32, char('A' + t));
    }
    std::string path = rastertest::Path("tiles.raw");
    rastertest::WriteBytes(path, file);
    rastertest::File f(path, FLR_READ);
    RSL_FileLayout layout{24, 8, 8, 4, 6, offsets.data(), counts.data(), 8, 0, TRL_FILERAW2, nullptr};
    OBJ_Object* o = RSL_AllocFileRastLayout(f.h, &layout);
    ASSERT_NE(o, nullptr);
    RSL_Rect rect{9, 12, 5, 7}; // the middle column, second tile row
    RSL_Con* h = RSL_OpenRast(o, &rect, RSL_OPEN_READ);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 1);
    EXPECT_EQ(h->firstLine, 4);
    int32_t n = 0;
    uint8_t* b = RSL_GetBlock(h, 0, &n);
    ASSERT_EQ(n, 32);
    EXPECT_EQ(b[0], 'E');
    // The second tile row is the last, so the column holds no more data.
    EXPECT_EQ(RSL_GetBlock(h, 0, &n), nullptr);
    RSL_CloseRast(h);
    OBJ_DestroyObjectTrace(o, VX_HERE);

    // A line record that claims more than its block holds ends the data with the mark set.
    OBJ_Object* s = RSL_AllocRast(16, 3, 16, 1);
    static_cast<Rast*>(OBJ_PrivateDataTrace(s, VX_HERE))->dataType = TRL_8BIT;
    RSL_Rect all{};
    RSL_Con* w = RSL_OpenRast(s, &all, RSL_OPEN_WRITE);
    // A record is a four-byte length, low byte first, then the line padded to a multiple of four.
    // The first holds "ok" and two bytes of padding; the second claims 200 bytes where four
    // remain.
    const uint8_t records[] = {2, 0, 0, 0, 'o', 'k', 0, 0, 200, 0, 0, 0, 'x', 'x', 'x', 'x'};
    ASSERT_EQ(RSL_AddBlock(w, 0, int32_t(sizeof records), records), 0);
    RSL_CloseRast(w);
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect want{0, 15, 0, 2};
    int32_t lines = 0, width = 0;
    RSL_Con* handle = nullptr;
    rastertest::Collected col;
    ASSERT_EQ(TRL_OpenDATAtoLINE(p, &want, &lines, &width, s, &handle) | rastertest::AddCollect(p, &col), 0);
    // Broken data does not fail the pump: the run ends normally and the mark on the pipeline is
    // the sign of it.
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    // Read before the close, since the pipeline is gone afterwards.
    EXPECT_EQ(p->dataError, 1);
    ICL_ClosePipeLine(p);
    // The one line before the bad record is delivered, and nothing of the bad record itself.
    EXPECT_EQ(col.messages, (std::vector<std::string>{"ok"}));
    // Destroyed after the pipeline is closed, because the pipeline reads from this raster.
    OBJ_DestroyObjectTrace(s, VX_HERE);
}

} // namespace
