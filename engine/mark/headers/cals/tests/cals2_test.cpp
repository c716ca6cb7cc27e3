// The CALS type 2 document header: its bytes, its walk in an outside parser, the values it
// carries back, chained pages, and the density prompt of the writer.
#include "hdr_testutil.h"

using namespace hdrtest;

namespace {

// A header record of a tiled page with `tiles` tiles.
struct Page {
    OBJ_Object* obj = HEL_AllocateHeader();
    Header* h = HEL_Data(obj);
    Page(int32_t width, int32_t length, double dpi, uint32_t tiles) {
        h->format = 3840 | 24;
        h->width = width, h->length = length;
        h->imageWidth = uint32_t(width), h->imageLength = uint32_t(length);
        h->xres = h->yres = dpi;
        h->stripCount = tiles;
    }
    ~Page() { OBJ_DestroyObjectTrace(obj, VX_HERE); }
    Bytes Built() {
        uint32_t n = 0;
        if (cals2hd_BuildHeader(h) != 0) return {};
        const uint8_t* b = vx::mark::hdr::Cals2Built(h, &n);
        return Bytes(reinterpret_cast<const char*>(b), n);
    }
};

// Tiles as octet strings inside the open sequence, then the two ends.
Bytes Tiles(uint32_t n, uint32_t size, char fill) {
    Bytes t;
    for (uint32_t i = 0; i < n; ++i) {
        t += Bytes("\x04\x82", 2);
        t += char(size >> 8);
        t += char(size & 0xFF);
        t += Bytes(size, char(fill + i));
    }
    return t + Bytes(4, '\0');
}

uint32_t TileCount(int32_t w, int32_t l) { return uint32_t((w + 511) / 512) * uint32_t((l + 511) / 512); }

TEST(Cals2Header, BytesOfAStandardPage) {
    OpenLib();
    Page p(1700, 2200, 200, 20);
    const Bytes b = p.Built();
    const Bytes start("\xA0\x81\x8D\x81\x01\x31\xA2\x81\x71\x81\x01\x00\xA2\x2F\xA2\x0A\x30\x08\x80\x02\x30\x00\x80\x02\x3C\x00", 26);
    ASSERT_GE(b.size(), start.size());
    EXPECT_EQ(b.substr(0, 26), start);
    // X = 82 and Y = 102, each in one byte of the long form; 20 tile kinds; the open sequence.
    EXPECT_NE(b.find(Bytes("\x31\x81\x66\x40\x09", 5)), Bytes::npos);
    EXPECT_NE(b.find(Bytes("\xA2\x81\x52\x82\x01\x01\x80\x02\x08\x00\x81\x02\x0A\x00", 14)), Bytes::npos);
    EXPECT_NE(b.find(Bytes("\xA9\x81\x3C\x02\x01\x02", 6)), Bytes::npos);
    EXPECT_EQ(b.substr(b.size() - 2), Bytes("\x30\x80", 2));
    // 200 goes in one byte.
    Page small(200, 200, 200, 1);
    const Bytes s = small.Built();
    EXPECT_NE(s.find(Bytes("\x80\x02\x0C\x00", 4)), Bytes::npos);   // 6 x 512 BMU
    EXPECT_NE(s.find(Bytes("\x02\x02\x04\xB0", 4)), Bytes::npos);   // 1200 BMU of image width
}

TEST(Cals2Header, SizesTilesAndDensitiesRoundTrip) {
    OpenLib();
    const std::string d = TempDir("cals2");
    for (double dpi : {200.0, 240.0, 300.0, 400.0, 600.0}) {
        const int32_t w = 1700, l = 2200;
        const uint32_t n = TileCount(w, l);
        Page p(w, l, dpi, n);
        p.h->rotation = 90;
        const Bytes file = p.Built() + Tiles(n, 300, 'a');
        WriteFile(d + "/p.c2", file);
        Read r(d + "/p.c2", 6656);
        ASSERT_EQ(r.result, 0) << dpi;
        const Header* h = r.h();
        EXPECT_EQ(h->format, 6656 | 24);
        EXPECT_EQ(h->xres, dpi);
        EXPECT_EQ(h->yres, dpi);
        EXPECT_EQ(h->rotation, 90);
        EXPECT_EQ(h->width, 2048);
        EXPECT_EQ(h->length, 2560);
        EXPECT_EQ(h->imageWidth, 1700u) << dpi;
        EXPECT_EQ(h->imageLength, 2200u) << dpi;
        EXPECT_EQ(h->tileWidth, 512u);
        ASSERT_EQ(h->stripCount, n);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(h->stripByteCounts[i], 300u);
            EXPECT_EQ(Strip(d + "/p.c2", h, i), Bytes(300, char('a' + i))) << i;
        }
        EXPECT_EQ(r.pages(), 1);
        int status = -1;
        if (Have("openssl")) {
            // The document header walks in an outside parser (the tiles follow an open sequence).
            const Bytes out = Shell("openssl asn1parse -inform DER -i -in " + d + "/p.c2 2>&1", &status);
            EXPECT_NE(out.find("cont [ 3 ]"), Bytes::npos) << out.substr(0, 2000);
            EXPECT_NE(out.find("OCTET STRING"), Bytes::npos) << out.substr(0, 2000);
        }
    }
}

TEST(Cals2Header, TwoPagesChain) {
    OpenLib();
    const std::string d = TempDir("cals2");
    Page one(600, 600, 300, TileCount(600, 600));
    Page two(1100, 500, 300, TileCount(1100, 500));
    const Bytes b1 = one.Built(), b2 = two.Built();
    // The second page is its content element on: it starts where the first page's last
    // tile and its two ends are.
    const size_t content = b2.find(Bytes("\xA3\x80\x31", 3));
    ASSERT_NE(content, Bytes::npos);
    const Bytes file = b1 + Tiles(4, 100, 'k') + b2.substr(content) + Tiles(3, 50, 'p');
    WriteFile(d + "/two.c2", file);
    Read r(d + "/two.c2", 6656);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.pages(), 2);
    const Header* second = HEL_Data(HEL_QueryNext(r.obj));
    EXPECT_EQ(r.h()->stripCount, 4u);
    EXPECT_EQ(second->stripCount, 3u);
    EXPECT_EQ(second->width, 1536);
    EXPECT_EQ(second->length, 512);
    EXPECT_EQ(Strip(d + "/two.c2", second, 2), Bytes(50, 'r'));
    // The page query counts the pages of the file.
    EXPECT_EQ(helacal2_QueryPages(nullptr, nullptr, -1), 0);
}

// Only a mark four bytes past the last tile starts another page: trailing bytes after the
// page, even one that looks like a mark near the end of the file, leave a one-page file.
TEST(Cals2Header, TrailingBytesAreNoPage) {
    OpenLib();
    const std::string d = TempDir("cals2");
    Page one(600, 600, 300, TileCount(600, 600));
    const Bytes page = one.Built() + Tiles(4, 100, 'k');
    for (const Bytes& tail : {Bytes("\x00\x00\xA3\x00", 4), Bytes("\x1A", 1), Bytes()}) {
        WriteFile(d + "/one.c2", page + tail);
        Read r(d + "/one.c2", 6656);
        ASSERT_EQ(r.result, 0) << tail.size();
        EXPECT_EQ(r.pages(), 1) << tail.size();
        EXPECT_EQ(r.h()->stripCount, 4u);
        EXPECT_EQ(HEL_QueryNext(r.obj), nullptr);
    }
}

TEST(Cals2Header, CalsTwoFileWithItsTextBlock) {
    OpenLib();
    const std::string d = TempDir("cals2");
    Page p(1700, 2200, 400, 20);
    p.h->format = 3840 | 24;
    OBJ_Object* conv = Converted(p.h, 3840);
    ASSERT_NE(conv, nullptr);
    Header* h = HEL_Data(conv);
    const Bytes file = WriteFileWith(d + "/c2.cal", [&](OBJ_Object* f) {
        ASSERT_EQ(HEL_WriteHeader(h, f), 0);
        Put(f, Tiles(20, 64, 'A'));
    });
    OBJ_DestroyObjectTrace(conv, VX_HERE);
    ASSERT_GT(file.size(), 2048u);
    EXPECT_EQ(file.substr(768, 8), "rtype: 2");
    EXPECT_EQ(file.substr(2048, 3), Bytes("\xA0\x81\x8D", 3));
    Read r(d + "/c2.cal", 3840);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->format, 3840 | 24);
    EXPECT_EQ(r.h()->xres, 400);
    EXPECT_EQ(r.h()->imageWidth, 1700u);
    EXPECT_EQ(r.h()->stripCount, 20u);
    EXPECT_EQ(Strip(d + "/c2.cal", r.h(), 19), Bytes(64, char('A' + 19)));
    // The kept header reaches the first tile.
    EXPECT_EQ(r.h()->rawSize, r.h()->stripOffsets[0]);
    if (Have("openssl")) {
        // Past its text block the file walks in an outside parser.
        int status = -1;
        const Bytes out = Shell("openssl asn1parse -inform DER -i -offset 2048 -in " + d + "/c2.cal 2>&1", &status);
        EXPECT_NE(out.find("cont [ 3 ]"), Bytes::npos) << out.substr(0, 2000);
        EXPECT_NE(out.find("OCTET STRING"), Bytes::npos) << out.substr(0, 2000);
    }
}

TEST(Cals2Header, OddDensityAsksAndCancelStops) {
    OpenLib();
    const std::string d = TempDir("cals2");
    Page p(1700, 2200, 250, 20);
    OBJ_Object* conv = Converted(p.h, 3840);
    ASSERT_NE(conv, nullptr);
    Header* h = HEL_Data(conv);
    {
        Mode m(MSG_MODE_SHOW | MSG_MODE_LOG);
        os::dialog::QueueAnswer(os::dialog::IDCANCEL);
        WriteFileWith(d + "/odd.cal", [&](OBJ_Object* f) { EXPECT_EQ(helcals2_WriteHeader(h, f), -2407); });
        EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW | MSG_MODE_LOG);
        os::dialog::QueueAnswer(os::dialog::IDOK);
        WriteFileWith(d + "/odd.cal", [&](OBJ_Object* f) { EXPECT_EQ(helcals2_WriteHeader(h, f), 0); });
        EXPECT_EQ(h->xres, 240);
    }
    // Boxes off: the density snaps, and the save goes on.
    h->xres = h->yres = 250;
    {
        Mode m(MSG_MODE_LOG);
        const Bytes f = WriteFileWith(d + "/odd.cal", [&](OBJ_Object* o) { EXPECT_EQ(helcals2_WriteHeader(h, o), 0); });
        EXPECT_EQ(f.substr(1152, 13), "rdensty: 0240");
    }
    OBJ_DestroyObjectTrace(conv, VX_HERE);
}

TEST(Cals2Header, HostileCountsAreRefused) {
    OpenLib();
    // A tiled size of a million tiles in a small file.
    Page p(512 * 1000, 512 * 1000, 200, 1);
    const Bytes b = p.Built() + Tiles(1, 10, 'x');
    EXPECT_EQ(Direct(helacal2_ReadHeader, b, 5).result, -1);
    // Cut anywhere, the header reads as a failure.
    Page q(1700, 2200, 200, 20);
    const Bytes whole = q.Built() + Tiles(20, 30, 'a');
    for (size_t cut = 0; cut + 4 < whole.size(); cut += 7) EXPECT_NE(Direct(helacal2_ReadHeader, whole.substr(0, cut), 5).result, 0) << cut;
}

} // namespace
