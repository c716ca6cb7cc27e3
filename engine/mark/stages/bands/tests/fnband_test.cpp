// The banded file: Group 4 bands written with their table and read back as the page, other
// band types turned into Group 4, and hostile tables refused or read as white.
#include <cstring>

#include "fnband.h"
#include "mark_testutil.h"
#include "g4_headers.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace marktest;

namespace {

// 300 is not a multiple of 8: a line takes 38 bytes, and the last one holds four pixels and four
// spare bits.
constexpr int32_t W = 300;

// Write and Read share one storage, which Store replaces. The headers are kept until the teardown,
// so they outlive the pipelines that were given them.
struct Banded : ::testing::Test {
    EngineWithMark engine;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    std::vector<OBJ_Object*> headers;
    void SetUp() override { HEL_OpenHeaderLib(); }
    void TearDown() override {
        for (OBJ_Object* h : headers) OBJ_DestroyObjectTrace(h, VX_HERE);
        FLR_Close(storage);
    }
    Header* NewHeader(int32_t length) {
        headers.push_back(HEL_AllocateHeader());
        Header* h = HEL_Data(headers.back());
        h->width = W;
        h->length = length;
        h->imageWidth = W;
        h->imageLength = uint32_t(length);
        h->xres = h->yres = 300;
        return h;
    }
    static Bytes Page(int32_t lines) {
        Bytes page;
        for (int32_t y = 0; y < lines; ++y)
            for (int32_t x = 0; x < (W + 7) / 8; ++x) {
                const int v = y % 9 < 4 ? (x * 7 + y) & 0x5A : (x % 5 ? 0 : 0xFF);
                // Byte 37 is the last of the line. Its low four bits must be zero, or the page
                // read back could not equal this one byte for byte.
                page += char(x == W / 8 ? v & 0xF0 : v);  // the bits past the width are clear
            }
        return page;
    }
    Bytes Write(const Bytes& page, int32_t lines) {
        OBJ_Object* f = nullptr;
        EXPECT_EQ(FLR_Open(storage, FLR_WRITE | FLR_RANDOM, &f), 0);
        Source src;
        // Each line becomes a group of its own with one 38-byte message.
        for (int32_t y = 0; y < lines; ++y) src.groups.push_back({page.substr(size_t(y) * ((W + 7) / 8), (W + 7) / 8)});
        Sink sink;
        Header* h = NewHeader(lines);
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB);
        r |= TRL_OpenMSBtoTBL(p, W);
        // The coder's band height of 64 must agree with the 64 given to the band writer below.
        r |= TRL_OpenTBLtoGR4(p, lines, W, 64, W, 32);
        r |= TRL_OpenFNTBandWrite(p, f, h, 64);  // through the core's stub
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        FLR_Close(f);
        // The storage is read only after both the pipeline and the writing file are closed, so
        // whatever the writer adds at its close is included.
        return Stored();
    }
    Bytes Stored() {
        OBJ_Object* f = nullptr;
        EXPECT_EQ(FLR_Open(storage, FLR_READ | FLR_RANDOM, &f), 0);
        Bytes all;
        char buf[4096];
        for (int32_t n; (n = FLR_Read(f, buf, sizeof buf)) > 0;) all.append(buf, size_t(n));
        FLR_Close(f);
        return all;
    }
    void Store(const Bytes& b) {
        // A fresh storage is taken each time, so a shorter file cannot be followed by leftover
        // bytes of a longer one.
        FLR_Close(storage);
        storage = FLR_CreateMemoryStorage();
        OBJ_Object* f = nullptr;
        FLR_Open(storage, FLR_WRITE, &f);
        FLR_Write(f, b.data(), int32_t(b.size()));
        FLR_Close(f);
    }
    // The file read back through the band source and the Group 4 decoder; the pump's result.
    int32_t Read(const Bytes& file, int32_t lines, Bytes* page, int32_t* dataError = nullptr, int32_t bandLines = 64) {
        Store(file);
        Header* h = NewHeader(lines);
        const uint32_t bands = uint32_t(uint8_t(file[0])) << 8 | uint8_t(file[1]);
        auto* list = static_cast<vx::mark::hdr::BandRecord*>(RMM_Calloc(bands, sizeof(vx::mark::hdr::BandRecord)));
        // The entries are read without a length check, so a file passed in must hold its whole
        // table. The cut file used below keeps it.
        for (uint32_t i = 0; i < bands; ++i) {
            const auto* e = reinterpret_cast<const uint8_t*>(file.data()) + 8 + 4 * i;
            // A table entry is type, lines, then the byte count with the high byte first: 6, 64,
            // 1, 4 means type 6, 64 lines and 260 bytes. The record puts the count first, and the
            // last record's link is null.
            list[i] = {uint16_t(e[2] << 8 | e[3]), e[0], e[1], i + 1 < bands ? &list[i + 1] : nullptr};
        }
        h->extraData = list;
        h->extraSize = uint32_t(bands * sizeof(*list));
        OBJ_Object* f = nullptr;
        EXPECT_EQ(FLR_Open(storage, FLR_READ | FLR_RANDOM, &f), 0);
        Sink sink;
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = TRL_OpenBandedRead(p, f, h);  // through the core's stub
        r |= TRL_OpenFlipBits(p, 0);
        // bandLines must be the height of the file's own bands: 64 for files from Write, 8 for the
        // one built by hand.
        r |= TRL_OpenG4G3toTBL(p, W, lines, W, bandLines, TRL_G4STRIP, nullptr);
        r |= TRL_OpenG4G3Combine(p);
        r |= TRL_OpenTBLtoMSB(p, W);
        r |= ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
        EXPECT_EQ(r, 0);
        r = ICL_PoolCopy(p);
        // The mark lives in the pipeline, so it is copied out before the close.
        if (dataError) *dataError = p->dataError;
        ICL_ClosePipeLine(p);
        FLR_Close(f);
        page->clear();
        for (const Bytes& b : Flat(sink)) *page += b;
        return r;
    }
};

// 130 lines split into bands of 64, 64 and 2.
TEST_F(Banded, BandsOfSixtyFourLinesRoundTripWithTheRestInTheLast) {
    const Bytes page = Page(130);
    const Bytes file = Write(page, 130);
    ASSERT_GE(file.size(), 8u + 12u);
    EXPECT_EQ(file.substr(0, 6), B({0, 3, 300 >> 8, 300 & 255, 0, 130}));
    // Band data starts behind the 8-byte header and three 4-byte entries, at 20. Adding up the
    // counts must land exactly on the file size, so there is no gap between bands and nothing
    // after the last.
    int64_t at = 8 + 12;
    for (int i = 0; i < 3; ++i) {
        const auto* e = reinterpret_cast<const uint8_t*>(file.data()) + 8 + 4 * i;
        EXPECT_EQ(e[0], 6);
        EXPECT_EQ(e[1], i < 2 ? 64 : 2);
        const int32_t count = e[2] << 8 | e[3];
        // Each band's data is counted in whole groups of four bytes.
        EXPECT_EQ(count % 4, 0);
        at += count;
    }
    EXPECT_EQ(int64_t(file.size()), at);
    Bytes back;
    EXPECT_EQ(Read(file, 130, &back), 0);
    EXPECT_TRUE(back == page);
}

// Raw (whole bytes a line, the width's last pixels included), white and half-resolution
// bands come out as their lines.
TEST_F(Banded, OtherBandTypesBecomeTheirLines) {
    const int32_t stride = (W + 7) / 8, rawStride = stride, halfStride = (W / 2 + 7) / 8;
    Bytes raw;
    // Eight lines of 38 bytes make 304, already a multiple of four, so the padding adds nothing
    // here. The mask clears the four bits past the width.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < rawStride; ++x) raw += char((x * 13 + y * 5) & (x + 1 == rawStride ? 0xF0 : 0xFF));
    // A half-resolution line is 150 pixels in 19 bytes, and four such lines fill a band of eight.
    Bytes half;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < halfStride; ++x) half += char(y & 1 ? 0xF0 : 0x0F);
    auto pad = [](Bytes b) { return b + Bytes((4 - b.size() % 4) % 4, '\0'); };
    Bytes file = B({0, 3, W >> 8, W & 255, 0, 24, 0, 0});
    file += B({1, 8, int(pad(raw).size()) >> 8, int(pad(raw).size()) & 255});
    // The white band has a count of 0 and no data, so the half-resolution bytes follow straight
    // after the raw ones.
    file += B({0, 8, 0, 0});
    file += B({3, 8, int(pad(half).size()) >> 8, int(pad(half).size()) & 255});
    file += pad(raw) + pad(half);
    Bytes back;
    ASSERT_EQ(Read(file, 24, &back, nullptr, 8), 0);
    ASSERT_EQ(back.size(), size_t(stride) * 24);
    for (int y = 0; y < 8; ++y) {
        EXPECT_TRUE(back.substr(size_t(y) * stride, rawStride) == raw.substr(size_t(y) * rawStride, rawStride)) << y;
        EXPECT_TRUE(back.substr(size_t(8 + y) * stride, stride) == Bytes(stride, '\0')) << y;
        // Each half-resolution pixel is two by two.
        const uint8_t first = (y / 2) & 1 ? 0xFF : 0x00;
        // A source byte 0x0F doubles to 0x00 0xFF and 0xF0 to 0xFF 0x00. Source lines alternate
        // between the two, so the output changes every second line.
        EXPECT_EQ(uint8_t(back[size_t(16 + y) * stride]), first) << y;
        EXPECT_EQ(uint8_t(back[size_t(16 + y) * stride + 1]), uint8_t(~first)) << y;
    }
}

TEST_F(Banded, HostileTablesAreRefusedOrReadWhite) {
    const Bytes page = Page(130);
    const Bytes file = Write(page, 130);
    Bytes back;
    // A band type no reader takes fails the run.
    for (int type : {4, 7, 255}) {
        Bytes bad = file;
        // Byte 8 is the type of the first table entry.
        bad[8] = char(type);
        EXPECT_EQ(Read(bad, 130, &back), ICL_BRANCH_DONE) << type;
    }
    // A count beyond the band buffer is refused before anything is read.
    Bytes big = file;
    // The count becomes 0xFFFC, or 65,532. It is still a multiple of four, so only its size is out
    // of the ordinary.
    big[8 + 2] = char(0xFF);
    big[8 + 3] = char(0xFC);
    EXPECT_EQ(Read(big, 130, &back), ICL_BRANCH_DONE);
    // A cut file reads its missing bands white and marks the data.
    const int32_t first = uint8_t(file[10]) << 8 | uint8_t(file[11]);
    int32_t dataError = 0;
    // The cut keeps the 20 bytes of header and table, the whole first band and five bytes of the
    // second. The run still succeeds; only dataError tells of the loss.
    EXPECT_EQ(Read(file.substr(0, size_t(20 + first + 5)), 130, &back, &dataError), 0);
    EXPECT_EQ(dataError, 1);
    ASSERT_EQ(back.size(), page.size());
    const size_t band = size_t((W + 7) / 8) * 64;
    EXPECT_TRUE(back.substr(0, band) == page.substr(0, band));
    // The second band is white from its first line: its five remaining bytes are not decoded into
    // a partial band.
    EXPECT_TRUE(back.substr(band) == Bytes(page.size() - band, '\0'));
}

} // namespace
