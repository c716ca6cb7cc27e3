// Scanner and fax vendor headers: records written by our writers read back equal, files
// assembled from the layouts read with the documented fields, and the refusals and mended
// faults (stale byte counts, tables converted twice, unbounded tables and strip records).
#include "vendor_testutil.h"

using namespace vendortest;

namespace {

// Fixture that gives each test its own temporary directory, made when the object is constructed
// and so present before SetUp runs. GoogleTest calls TearDown even when SetUp skips, which is why
// the directory is removed on that path too. P turns a bare name into a path inside it, so tests
// reuse names such as "a" and "w.rle" without meeting each other's files.
class Vendor : public ::testing::Test {
protected:
    std::string d = TempDir("vendorhdr");
    void SetUp() override {
        if (!Have("python3")) GTEST_SKIP() << "python3 missing";
        OpenLib();
    }
    void TearDown() override { std::filesystem::remove_all(d); }
    std::string P(const std::string& name) const { return d + "/" + name; }
};

// The header fields a round trip must keep, gathered so that one EXPECT_EQ covers them all. The
// initialisers in the tests are positional, so a new or moved member shifts every expected list.
// The defaulted comparison is exact, also for the two doubles.
struct Fields {
    int32_t format, width, length;
    double xres, yres;
    uint32_t strips;
    int32_t rotation, mirror, negative;
    bool operator==(const Fields&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints the fields in a failure; without
// it a mismatch would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Fields& f) {
    return o << "format " << f.format << " " << f.width << " x " << f.length << " at " << f.xres << " x " << f.yres << ", " << f.strips
             << " strips, rotation " << f.rotation << " mirror " << f.mirror << " negative " << f.negative;
}
// Copies the values out of the header, in the member order of Fields. Strip offsets and byte
// counts are not part of it, so tests that care about them check them separately.
Fields Of(const Header* h) {
    return {h->format, h->width, h->length, h->xres, h->yres, h->stripCount, h->rotation, h->mirror, h->negative};
}

// Each row builds a record in memory, writes it with the format's own writer and reads the file
// back through the general read. The expected fields are spelled out rather than taken from the
// input, because some layouts cannot hold every value: the Vidar rows go in at 250 and 451 dpi and
// come back as 200 and 500.
TEST_F(Vendor, RecordsWrittenReadBackEqual) {
    struct Case {
        const char* name;
        int32_t format;
        int32_t width, length;
        double dpi;
        uint32_t strips;
        HEL_WriteProc writer;
        Fields want;
        uint32_t data;            // bytes behind the header
        // Only the two Skantek rows set these; the other rows rely on the defaults and expect 0
        // back.
        int32_t rotation = 0, mirror = 0;
    } cases[] = {
        {"laser11", 9728 | 11, 1728, 40, 300, 1, hellaser_WriteHeader, {9728 | 11, 1728, 40, 300, 300, 1, 0, 0, 0}, 8640},
        {"laser4", 9728 | 4, 1700, 44, 200, 1, hellaser_WriteHeader, {9728 | 4, 1700, 44, 200, 200, 1, 0, 0, 0}, 99},
        {"vidarext250", 5888 | 11, 800, 30, 250, 1, helvidr1_WriteHeader, {5888 | 11, 800, 30, 200, 200, 1, 0, 0, 0}, 3000},
        {"vidarext451", 5888 | 11, 800, 30, 451, 1, helvidr1_WriteHeader, {5888 | 11, 800, 30, 500, 500, 1, 0, 0, 0}, 3000},
        {"xionics20", 9472 | 20, 1728, 60, 200, 1, helxion_WriteHeader, {9472 | 20, 1728, 60, 200, 200, 1, 0, 0, 0}, 70},
        {"xionics11", 9472 | 11, 1000, 7, 300, 1, helxion_WriteHeader, {9472 | 11, 1000, 7, 300, 300, 1, 0, 0, 0}, 875},
        {"sknl", 7680 | 3, 2400, 3300, 300, 1, helsknl_WriteHeader, {7680 | 3, 2400, 3300, 300, 300, 1, 90, 1, 0}, 77, 90, 1},
        {"sknm", 1536 | 3, 2400, 3300, 400, 1, helsknm_WriteHeader, {1536 | 3, 2400, 3300, 400, 400, 1, 180, 0, 0}, 66, 180, 0},
        {"dsi", 6400 | 15, 640, 480, 300, 1, heldsi_WriteHeader, {6400 | 15, 640, 480, 300, 300, 1, 0, 0, 0}, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record rec(c.format, c.width, c.length, c.dpi, c.strips);
        ASSERT_NE(rec.obj, nullptr);
        // Must be set before the write, since the Skantek and DSI writers store this count in the
        // header.
        rec.h()->stripByteCounts[0] = c.data;
        rec.h()->rotation = c.rotation, rec.h()->mirror = c.mirror;
        // Starts at a value no row expects, so a result that was never filled in cannot pass for
        // success.
        int32_t r = -99;
        const Bytes file = WriteWith(c.writer, rec.h(), P(c.name), Bytes(c.data, '\x55'), &r);
        ASSERT_EQ(r, 0);
        // A format is the family in the high byte and the compression in the low byte: 9728 | 11
        // masked with 0xFF00 gives 9728, the family to read as.
        Read back(P(c.name), c.format & 0xFF00);
        ASSERT_EQ(back.result, 0);
        EXPECT_EQ(Of(back.h()), c.want);
        // Only these layouts carry the count; the others' tables are left to the save.
        const int32_t family = c.format & 0xFF00;
        if (family == 7680 || family == 1536 || family == 6400) EXPECT_EQ(back.h()->stripByteCounts[0], c.data);
    }
}

// The two Skantek readers are kept apart by the byte order of the tag they look for. The tests
// below also fix where the image block may lie: its 132 bytes must end within the 740-byte buffer
// handed to the reader.
TEST_F(Vendor, SkantekByteCountIsTheRecordsAndItsDirectoryIsSearched) {
    // A file of the other byte order's reader is not one: its tag is not found.
    Build("sknl", P("l.skn"), "width=1728 length=2200 res=0 orient=3 dir=1 data=@/dev/null");
    Bytes f = ReadFile(P("l.skn"));
    Direct wrong(helsknm_ReadHeader, f, 740);
    EXPECT_EQ(wrong.result, -2413);
    Direct l(helsknl_ReadHeader, f, 740);
    ASSERT_EQ(l.result, 0);
    // The header ends with the image block: it starts at 300 and takes 132 bytes, so 432 of the
    // 740 bytes offered are kept.
    EXPECT_EQ(l.size, 300 + 132);
    EXPECT_EQ(l.h()->xres, 200);  // resolution 0 reads as 200
    // Orientation code 3 stands for two fields at once, a turn of 90 degrees and a mirror. The
    // writer has to fold both back into the one code, which is checked at byte 12 of the block
    // below.
    EXPECT_EQ(l.h()->rotation, 90);
    EXPECT_EQ(l.h()->mirror, 1);
    EXPECT_EQ(l.h()->format, 7680 | 3);
    // The writer rewrites the data's byte count from the record.
    Read r(P("l.skn"), 7680);
    ASSERT_EQ(r.result, 0);
    // The file was built with no data behind it, so 4321 can only reach the output from the record
    // and not from the raw header that was read.
    r.h()->stripByteCounts[0] = 4321;
    const Bytes w = WriteWith(helsknl_WriteHeader, r.h(), P("w.skn"));
    ASSERT_EQ(w.size(), 432u);
    EXPECT_EQ(Le32At(w, 300 + 112), 4321u);
    // Byte 10 of the block is the coding variant, here 6, the one that reads as compression 3.
    EXPECT_EQ(Le16At(w, 300 + 10), 6u);
    EXPECT_EQ(uint8_t(w[300 + 12]), 3);
    // An image block whose end passes the 740-byte buffer, or no image tag, is refused.
    Build("sknm", P("far.skn"), "width=8 length=8 at=609");
    // The last position that fits is 608: 608 + 132 = 740. At 609 the block would end at 741, one
    // byte past the buffer.
    Direct far(helsknm_ReadHeader, ReadFile(P("far.skn")), 740);
    EXPECT_EQ(far.result, -2413);
    Build("sknm", P("edge.skn"), "width=8 length=8 at=608 res=150 variant=1");
    Direct edge(helsknm_ReadHeader, ReadFile(P("edge.skn")), 740);
    ASSERT_EQ(edge.result, 0);
    EXPECT_EQ(edge.h()->format, 1536 | 14);
    EXPECT_EQ(edge.h()->xres, 150);
}

// Three outcomes for the coding variant: unknown and refused with a message, questionable and left
// to the user, and accepted after a Yes. The message mode must come back unchanged from the
// refusals, because it is global state shared with the caller.
TEST_F(Vendor, SkantekCodingVariants) {
    Build("sknl", P("v.skn"), "width=64 length=64 variant=9");
    Bytes f = ReadFile(P("v.skn"));
    {
        // An unknown variant shows 1508 and leaves the format with compression 1; the
        // message mode is the caller's again afterwards.
        Mode m(MSG_MODE_SHOW | MSG_MODE_LOG);
        Boxes boxes;
        Direct x(helsknl_ReadHeader, f, 740);
        EXPECT_EQ(x.result, -2413);
        EXPECT_EQ(x.h()->format, 7680 | 1);
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW | MSG_MODE_LOG);
    }
    // Patches the low byte of the variant in the block at 300, turning 9 into 2, the variant that
    // asks before it is read.
    f[300 + 10] = 2;
    {
        Mode m(MSG_MODE_SHOW);
        // The answer has to be queued before the reader runs, since the question is asked inside
        // the Direct constructor.
        os::dialog::QueueAnswer(os::dialog::IDNO);
        Direct no(helsknl_ReadHeader, f, 740);
        EXPECT_EQ(no.result, -2413);
        EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW);
        os::dialog::QueueAnswer(os::dialog::IDYES);
        Direct yes(helsknl_ReadHeader, f, 740);
        EXPECT_EQ(yes.result, 0);
        EXPECT_EQ(yes.h()->format, 7680 | 3);
        // After a Yes the format says compression 3, as for variant 6, so the original variant
        // number is kept in the format area, where it can still be told apart.
        int32_t word = 0;
        memcpy(&word, yes.h()->formatArea, 4);
        EXPECT_EQ(word, 2);
    }
}

// The coding comes from the type and the flags together: type 1 gives 13 with flags 0 and 11 with
// flags 1. A refused type leaves just the family number in the format, with no compression in the
// low byte.
TEST_F(Vendor, LaserViewRefusesTypeThreeLeavingTheFormat) {
    Build("laser", P("t3.img"), "width=100 length=10 type=3");
    Direct t(hellaser_ReadHeader, ReadFile(P("t3.img")), 512);
    EXPECT_EQ(t.result, -2413);
    EXPECT_EQ(t.h()->format, 9728);
    struct { int type, flags, compression; } table[] = {{1, 0, 13}, {1, 1, 11}, {2, 0, 20}, {2, 3, 15}, {5, 0, 3}, {5, 1, 4}};
    for (auto c : table) {
        Build("laser", P("t.img"), "width=100 length=10 xres=300 yres=150 type=" + std::to_string(c.type) + " flags=" + std::to_string(c.flags));
        Direct r(hellaser_ReadHeader, ReadFile(P("t.img")), 512);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.h()->format, 9728 | c.compression);
        // The two resolutions differ so that a reader which swaps them or uses one for both fails
        // here.
        EXPECT_EQ(r.h()->xres, 300);
        EXPECT_EQ(r.h()->yres, 150);
    }
    // A compression the format has no coding for is not written.
    Record rec(9728 | 14, 10, 10, 200);
    // Begins as 0, the success value, so the test passes only if the refusal is really reported.
    int32_t r = 0;
    WriteWith(hellaser_WriteHeader, rec.h(), P("no.img"), {}, &r);
    EXPECT_EQ(r, -2403);
}

// A Photomatrix header is 42 bytes followed by one 14-byte record per strip, so three strips give
// 42 + 3 * 14 = 84. The record's coding type sits at its start and the strip offset 6 bytes in,
// which is where 42 + 14 * i and 48 + 14 * i below come from.
TEST_F(Vendor, PhotomatrixStripsRotationAndBounds) {
    Bytes s1(100, 'a'), s2(50, 'b'), s3(70, 'c');
    WriteFile(P("s1"), s1), WriteFile(P("s2"), s2), WriteFile(P("s3"), s3);
    const std::string strips = " strips=@" + P("s1") + ",@" + P("s2") + ",@" + P("s3");
    Build("fmx", P("m.cat"), "width=1000 length=300 tilew=1000 rows=100 type=5 rot=0 prog=90 res=400" + strips);
    Read r(P("m.cat"), 10496);
    ASSERT_EQ(r.result, 0);
    const Header* h = r.h();
    EXPECT_EQ(h->format, 10496 | 27);
    EXPECT_EQ(h->stripCount, 3u);
    // The file stores rotation 0 and a separate angle of 90; the reader makes -90 with a mirror of
    // them. The writer must undo this, giving 0 at byte 16 and 90 at byte 18.
    EXPECT_EQ(h->rotation, -90);
    EXPECT_EQ(h->mirror, 1);
    EXPECT_EQ(h->tileLength, 100u);
    EXPECT_EQ(h->xres, 400);
    EXPECT_EQ(Strip(P("m.cat"), h, 0), s1);
    EXPECT_EQ(Strip(P("m.cat"), h, 1), s2);
    EXPECT_EQ(Strip(P("m.cat"), h, 2), s3);
    // Written back: rotation 0 again, coding type 5 in every record, the offsets as held.
    const Bytes w = WriteWith(helfmx_WriteHeader, r.h(), P("w.cat"));
    ASSERT_EQ(w.size(), 42u + 3 * 14);
    EXPECT_EQ(Le16At(w, 0), 84u);
    EXPECT_EQ(Le16At(w, 16), 0u);
    EXPECT_EQ(Le16At(w, 18), 90u);
    EXPECT_EQ(Le16At(w, 26), 1u);
    EXPECT_EQ(Le16At(w, 36), 3u);
    EXPECT_EQ(Le16At(w, 38), 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Le16At(w, 42 + 14 * i), 5u);
        EXPECT_EQ(Le32At(w, 48 + 14 * i), h->stripOffsets[i]);
    }
    // Mixed coding types refuse; so do header lengths outside 42..5000 and strip records
    // past the header length.
    Build("fmx", P("mixed.cat"), "width=1000 length=300 rows=100 type=5 type2=2" + strips);
    EXPECT_EQ(Direct(helfmx_ReadHeader, ReadFile(P("mixed.cat")), 5000).result, -2413);
    Bytes f = ReadFile(P("m.cat"));
    for (uint32_t bad : {41u, 5001u, 0xFFFFu}) {
        Bytes g = f;
        // The header length is the first 16-bit word, low byte first: 5001 is stored as 0x89,
        // 0x13.
        g[0] = char(bad & 0xFF), g[1] = char(bad >> 8);
        // Pads the file beyond 5001 bytes, so that this length is refused for its value and not
        // because the file is too short.
        g.resize(std::max<size_t>(g.size(), 6000), '\0');
        EXPECT_EQ(Direct(helfmx_ReadHeader, g, 5000).result, -2413) << bad;
    }
    Bytes more = f;
    // Four records would need 42 + 4 * 14 = 98 bytes, while the header has room for three and ends
    // at 84.
    more[28] = 4;
    EXPECT_EQ(Direct(helfmx_ReadHeader, more, 5000).result, -2413);
    // An odd rotation asks; Cancel refuses.
    Bytes odd = f;
    odd[16] = 45;
    {
        Mode m(MSG_MODE_SHOW);
        os::dialog::QueueAnswer(os::dialog::IDCANCEL);
        // Cancel has its own result, distinct from the -2413 of a malformed header, so a caller
        // can tell a user's choice from a bad file.
        EXPECT_EQ(Direct(helfmx_ReadHeader, odd, 5000).result, -2406);
    }
    // A one-strip type-2 file: compression 3, the offset as stored.
    Build("fmx", P("one.cat"), "width=64 length=8 type=2 data=@" + P("s1"));
    Direct one(helfmx_ReadHeader, ReadFile(P("one.cat")), 5000);
    ASSERT_EQ(one.result, 0);
    EXPECT_EQ(one.h()->format, 10496 | 3);
    // One record makes the header 42 + 14 = 56 bytes, and the data starts right there.
    EXPECT_EQ(one.h()->stripOffsets[0], 56u);
}

// Offsets go to the writer counted from the end of the header and come back counted from the start
// of the file. The test also finds the largest strip count the writer accepts.
TEST_F(Vendor, PhotomatrixRecordOfSeveralStripsRoundTrips) {
    Record rec(10496 | 27, 2000, 250, 300, 3);
    Header* h = rec.h();
    h->tileLength = 100;
    h->mirror = 0;
    h->rotation = 90;
    const uint32_t counts[3] = {11, 22, 33};
    // Lays the strips end to end: counts 11, 22, 33 give offsets 0, 11, 33 and 66 bytes of data in
    // all. With the 84-byte header added they read back as 84, 95 and 117.
    for (int i = 0; i < 3; ++i) h->stripByteCounts[i] = counts[i], h->stripOffsets[i] = i ? h->stripOffsets[i - 1] + counts[i - 1] : 0;
    int32_t r = 0;
    WriteWith(helfmx_WriteHeader, h, P("rt.cat"), Bytes(66, 'z'), &r);
    ASSERT_EQ(r, 0);
    Read back(P("rt.cat"), 10496);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(Of(back.h()), (Fields{10496 | 27, 2000, 250, 300, 300, 3, 90, 0, 0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.h()->stripByteCounts[i], counts[i]);
        EXPECT_EQ(back.h()->stripOffsets[i], h->stripOffsets[i] + 84);
    }
    // More strips than the header buffer holds are not written.
    rec.Tables(355);
    EXPECT_EQ(WriteWith(helfmx_WriteHeader, rec.h(), P("big.cat"), {}, &r).size(), 0u);
    EXPECT_EQ(r, -2403);
    rec.Tables(354);
    EXPECT_EQ(WriteWith(helfmx_WriteHeader, rec.h(), P("big.cat"), {}, &r).size(), 42u + 354 * 14);
    EXPECT_EQ(r, 0);
}

// The three Vidar layouts share a 128-byte header but differ in the resolutions they accept, in
// how they name the coding and in where their strip table lies.
TEST_F(Vendor, VidarLayouts) {
    Bytes a(40, 'a'), b(30, 'b');
    WriteFile(P("a"), a), WriteFile(P("b"), b);
    // EXT with two strips of 8 rows and a last of 5: the table after the padded data.
    Build("vidr1", P("e.rle"), "width=640 length=13 rows=8 type=1 res=300 strips=@" + P("a") + ",@" + P("b"));
    Read e(P("e.rle"), 5888);
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(Of(e.h()), (Fields{5888 | 19, 640, 13, 300, 300, 2, 0, 0, 1}));
    EXPECT_EQ(e.h()->tileLength, 8u);
    EXPECT_EQ(Strip(P("e.rle"), e.h(), 0), a);
    // The last strip runs to the end of the padded data, not to its own last byte: 40 + 30 bytes
    // are filled up to 128, so it reads as 30 bytes and 58 zeros.
    EXPECT_EQ(Strip(P("e.rle"), e.h(), 1), b + Bytes(58, '\0'));
    // 250 dpi is not an EXT resolution; V1 takes any.
    Build("vidr1", P("e250.rle"), "width=64 length=8 res=250 data=@" + P("a"));
    // The reader refuses 250, although the EXT writer accepts a record of 250 dpi and stores the
    // nearest resolution it knows.
    EXPECT_EQ(Direct(helvidr1_ReadHeader, ReadFile(P("e250.rle")), 128).result, -2404);
    Build("vidr2", P("v250.rle"), "width=64 length=8 res=250 type=4 flag=170 data=@" + P("a"));
    Direct v(helvidr2_ReadHeader, ReadFile(P("v250.rle")), 128);
    ASSERT_EQ(v.result, 0);
    EXPECT_EQ(v.h()->xres, 250);
    EXPECT_EQ(v.h()->format, 6144 | 4);
    // V1 codings that are refused with a box leave the caller's message mode.
    for (auto [type, flag] : {std::pair{2, 0}, {3, 0}, {5, 0}}) {
        Mode m(MSG_MODE_SHOW);
        Boxes boxes;
        Build("vidr2", P("vx.rle"), "width=64 length=8 type=" + std::to_string(type) + " flag=" + std::to_string(flag));
        EXPECT_EQ(Direct(helvidr2_ReadHeader, ReadFile(P("vx.rle")), 128).result, -2413);
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW);
    }
    // ORI with one strip per line.
    Bytes lines;
    std::string list;
    for (int i = 0; i < 5; ++i) {
        // Each line has its own length, 3 to 7 bytes, and its own character, so a table read one
        // entry off shows up in both.
        WriteFile(P("l" + std::to_string(i)), Bytes(3 + i, char('0' + i)));
        list += (i ? ",@" : "@") + P("l" + std::to_string(i));
    }
    Build("vidr0", P("o.rle"), "width=80 length=5 strips=" + list);
    Read o(P("o.rle"), 5632);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(Of(o.h()), (Fields{5632 | 19, 80, 5, 200, 200, 5, 0, 0, 0}));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Strip(P("o.rle"), o.h(), i), Bytes(3 + i, char('0' + i)));
}

TEST_F(Vendor, VidarOriLineLimitBeforeItsTable) {
    // 16,001 lines with a table block far past the end: the line limit answers first.
    Bytes f(128, '\0');
    // Bytes 0 to 2 hold the number of the table's block, low byte first, here 0x7FFFFF.
    f[0] = char(0xFF), f[1] = char(0xFF), f[2] = 0x7F;
    f[4] = char(16001 & 0xFF), f[5] = char(16001 >> 8), f[6] = 10;
    EXPECT_EQ(Direct(helvidr0_ReadHeader, f, 128).result, -1);
    // This fails with the same -1 as the line limit, so it does not yet show that 16,000 lines are
    // allowed. The next case does, by taking the table away.
    f[4] = char(16000 & 0xFF), f[5] = char(16000 >> 8);
    EXPECT_EQ(Direct(helvidr0_ReadHeader, f, 128).result, -1);  // its table is not in the file
    // Block number 0 means there is no table: the whole image is then one strip that starts behind
    // the 128-byte header.
    f[0] = f[1] = f[2] = 0;
    Direct whole(helvidr0_ReadHeader, f, 128);
    ASSERT_EQ(whole.result, 0);
    EXPECT_EQ(whole.h()->stripCount, 1u);
    EXPECT_EQ(whole.h()->stripOffsets[0], 128u);
}

// The writers turn offsets counted from the header's end into the positions the file stores. They
// must do so without changing the record's own table, or a second save would add the 128 bytes
// again and write different positions.
TEST_F(Vendor, VidarWritesTheSameBytesTwice) {
    Bytes a(40, 'a'), b(30, 'b');
    WriteFile(P("a"), a), WriteFile(P("b"), b);
    Build("vidr2", P("v.rle"), "width=640 length=13 rows=8 type=0 flag=170 res=300 strips=@" + P("a") + ",@" + P("b"));
    const Bytes source = ReadFile(P("v.rle"));
    Read v(P("v.rle"), 6144);
    ASSERT_EQ(v.result, 0);
    ASSERT_EQ(v.h()->format, 6144 | 28);
    // The record's offsets as the save gives them: from the end of the header.
    Header* h = v.h();
    for (uint32_t i = 0; i < h->stripCount; ++i) h->stripOffsets[i] -= 128;
    // A copy, not a pointer, so that a change the writer makes to the held table is noticed.
    const std::vector<uint32_t> offsets(h->stripOffsets, h->stripOffsets + h->stripCount);
    // Over a copy of the file, so the table's block is in it: both writes give its bytes.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        WriteFile(P("w.rle"), source);
        FLR_FileSpec s = markkit::SpecOf(P("w.rle"));
        OBJ_Object* file = nullptr;
        // Opened for reading and writing on a fresh copy, since the writer has to find the table's
        // block already in the file.
        ASSERT_EQ(FLR_OpenFile(&s, FLR_OPENREADWRITE | FLR_RANDOM, &file), 0);
        EXPECT_EQ(helvidr2_WriteHeader(h, file), 0);
        FLR_Close(file);
        EXPECT_EQ(ReadFile(P("w.rle")), source);
        EXPECT_EQ(std::vector<uint32_t>(h->stripOffsets, h->stripOffsets + h->stripCount), offsets);
    }
    // A block number inside the data (the template's) leaves the data alone.
    {
        const Bytes before = ReadFile(P("w.rle"));
        Header* x = v.h();
        const uint8_t saved = x->rawHeader[0];
        x->rawHeader[0] = 1;
        FLR_FileSpec s = markkit::SpecOf(P("w.rle"));
        OBJ_Object* file = nullptr;
        ASSERT_EQ(FLR_OpenFile(&s, FLR_OPENREADWRITE | FLR_RANDOM, &file), 0);
        EXPECT_EQ(helvidr2_WriteHeader(x, file), 0);
        FLR_Close(file);
        const Bytes after = ReadFile(P("w.rle"));
        // The header itself is still written, as its changed first byte shows; only the table is
        // held back, because writing it to block 1 would overwrite image data.
        EXPECT_EQ(after.substr(128), before.substr(128));
        EXPECT_EQ(uint8_t(after[0]), 1);
        x->rawHeader[0] = saved;
    }
    // ORI: the writer's table names the positions from the file start.
    Bytes lines;
    std::string list;
    for (int i = 0; i < 3; ++i) {
        WriteFile(P("l" + std::to_string(i)), Bytes(200 + i, char('0' + i)));
        list += (i ? ",@" : "@") + P("l" + std::to_string(i));
    }
    Build("vidr0", P("o.rle"), "width=80 length=3 strips=" + list);
    const Bytes ori = ReadFile(P("o.rle"));
    Read o(P("o.rle"), 5632);
    ASSERT_EQ(o.result, 0);
    // Runs one past the strip count: the ORI table has an extra closing entry, which must be
    // shifted like the others.
    for (uint32_t i = 0; i <= o.h()->stripCount; ++i) o.h()->stripOffsets[i] -= 128;
    for (int pass = 0; pass < 2; ++pass) {
        WriteFile(P("w0.rle"), ori);
        FLR_FileSpec s = markkit::SpecOf(P("w0.rle"));
        OBJ_Object* file = nullptr;
        ASSERT_EQ(FLR_OpenFile(&s, FLR_OPENREADWRITE | FLR_RANDOM, &file), 0);
        EXPECT_EQ(helvidr0_WriteHeader(o.h(), file), 0);
        FLR_Close(file);
        EXPECT_EQ(ReadFile(P("w0.rle")), ori);
    }
}

// Xionics codes each map to a compression, with types 4 and 0 both giving 11. The ACCESS part
// checks a layout whose data lies well behind its 256-byte header, so the gap has to survive a
// save.
TEST_F(Vendor, XionicsAndAccess) {
    for (auto [type, compression] : {std::pair{1, 20}, {2, 37}, {3, 3}, {5, 38}, {4, 11}, {0, 11}}) {
        Build("xion", P("x.img"), "width=1728 length=99 xres=204 yres=196 type=" + std::to_string(type));
        Direct x(helxion_ReadHeader, ReadFile(P("x.img")), 70);
        ASSERT_EQ(x.result, 0);
        EXPECT_EQ(Of(x.h()), (Fields{9472 | compression, 1728, 99, 204, 196, 1, 0, 0, 0}));
    }
    // ACCESS type 14 keeps its data at 2048, and so does its strip.
    const Bytes data(321, '\x77');
    WriteFile(P("g4"), data);
    Build("access", P("a.acc"), "type=14 width=1728 length=2200 res=200 data=@" + P("g4"));
    Read a(P("a.acc"), 3584);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(Of(a.h()), (Fields{3584 | 4, 1728, 2200, 200, 200, 1, 0, 0, 1}));
    EXPECT_EQ(a.h()->stripOffsets[0], 2048u);
    EXPECT_EQ(Strip(P("a.acc"), a.h()), data);
    // Written back with new sizes, padded to 2048, and read again.
    a.h()->width = 1700, a.h()->length = 2000, a.h()->yres = 300.7;
    a.h()->stripByteCounts[0] = 321;
    // The writer gives only the 256 header bytes; the 1792 zeros bring the data to 2048, where the
    // reader expects it.
    const Bytes w = WriteWith(helacc_WriteHeader, a.h(), P("w.acc"), Bytes(2048 - 256, '\0') + data);
    Read back(P("w.acc"), 3584);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(Of(back.h()), (Fields{3584 | 4, 1700, 2000, 300, 300, 1, 0, 0, 1}));
    EXPECT_EQ(Strip(P("w.acc"), back.h()), data);
    // Types 10 and 13; other types and a byte 18 other than 1 show 1500.
    Build("access", P("t10.acc"), "type=10 width=16 length=2");
    EXPECT_EQ(Direct(helacc_ReadHeader, ReadFile(P("t10.acc")), 256).h()->format, 3584 | 11);
    Build("access", P("t13.acc"), "type=13 width=16 length=2");
    EXPECT_EQ(Direct(helacc_ReadHeader, ReadFile(P("t13.acc")), 256).h()->format, 3584 | 17);
    for (const char* bad : {"type=12", "type=10 one=2"}) {
        Mode m(MSG_MODE_SHOW);
        Boxes boxes;
        Build("access", P("bad.acc"), std::string(bad) + " width=16 length=2");
        EXPECT_EQ(Direct(helacc_ReadHeader, ReadFile(P("bad.acc")), 256).result, -2413);
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
}

// A file of several pages reads as a chain of headers, one per page. Page count and layer letters
// are two different queries, and both are checked here.
TEST_F(Vendor, FileMagicPagesAndTheirQuery) {
    std::string list;
    for (int i = 0; i < 3; ++i) {
        WriteFile(P("p" + std::to_string(i)), Bytes(10 + i, char('A' + i)));
        list += (i ? ",@" : "@") + P("p" + std::to_string(i));
    }
    Build("fmag", P("f.wti"), "width=1728 length=1100 xres=200 yres=100 strips=" + list);
    Read r(P("f.wti"), 12800);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.pages(), 3);
    int i = 0;
    for (OBJ_Object* o = r.obj; o; o = HEL_QueryNext(o), ++i) {
        const Header* h = HEL_Data(o);
        // The pages differ in length and in both resolutions by their index, so a page that is
        // skipped, repeated or given its neighbour's values fails.
        EXPECT_EQ(Of(h), (Fields{12800 | 3, 1728, 1100 + i, 200.0 + i, 100.0 + i, 1, 0, 0, 0}));
        EXPECT_EQ(Strip(P("f.wti"), h), Bytes(10 + i, char('A' + i)));
    }
    FLR_FileSpec s = markkit::SpecOf(P("f.wti"));
    OBJ_Object* file = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &file), 0);
    EXPECT_EQ(HEL_QueryPages(file, 12800), 3);
    // The query must leave the file position where it was, so that a read can follow it directly.
    EXPECT_EQ(vx::mark::hdr::Tell(file), 0);
    int32_t kind = 0;
    // The format's own query reports kinds of layer, not pages: one raster layer, 'R', for a file
    // of three pages. The letter is stored even though the last argument is 0.
    EXPECT_EQ(helfmag_QueryPages(file, &kind, 0), 1);
    EXPECT_EQ(kind, 'R');
    FLR_Close(file);
    // A page table longer than the file is refused, not read into a fixed buffer.
    Bytes f = ReadFile(P("f.wti"));
    // Sets the 16-bit word at byte 6 to 0x7FFF, a page count whose table would run far past the
    // end of this small file.
    f[6] = char(0xFF), f[7] = 0x7F;
    EXPECT_EQ(Direct(helfmag_ReadHeader, f, 128).result, -2413);
    // The writer writes nothing and says so.
    Record rec(12800 | 3, 10, 10, 200);
    int32_t w = 0;
    EXPECT_EQ(WriteWith(helfmag_WriteHeader, rec.h(), P("w.wti"), {}, &w).size(), 0u);
    EXPECT_EQ(w, -1);
}

} // namespace
