// The clipboard owns what it is given, frees it once, and converts within a format group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/text.h"
#include "os/window.h"

namespace cb = os::clipboard;
namespace gm = os::gmem;
namespace bm = os::bitmap;
namespace w = os::window;

namespace {

// Copies the block out, so the result stays usable after the clipboard frees the handle. A failed
// read or a null pointer gives an empty vector, which makes a missing format show up as unequal
// bytes.
std::vector<uint8_t> Bytes(gm::HGLOBAL h) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!gm::Read(h, &p, &n) || !p) return {};
    return std::vector<uint8_t>(p, p + n);
}

// The block is exactly as long as the vector: no terminating zero is added, which the code page
// test depends on.
gm::HGLOBAL Block(uint32_t flags, const std::vector<uint8_t>& v) { return gm::FromBytes(flags, v.data(), v.size()); }

// A 24-bit packed bitmap, 3 x 2, with distinct pixels.
std::vector<uint8_t> Dib24() {
    bm::BitmapInfoHeader h;
    h.width = 3;
    h.height = 2;
    h.bitCount = 24;
    // A row of 3 pixels takes 9 bytes and is padded to a multiple of four, 12, so two rows take
    // 24.
    h.sizeImage = 24;
    h.xPelsPerMeter = h.yPelsPerMeter = 3780;
    std::vector<uint8_t> d(40 + 24);
    bm::WriteInfoHeader(h, d.data());
    // The largest value is 23 * 10 + 1 = 231, so nothing wraps and no two pixel bytes are equal.
    for (size_t i = 0; i < 24; ++i) d[40 + i] = uint8_t(i * 10 + 1);
    // Padding has to be a known value because DeviceBitmapGivesAPackedOne compares whole rows,
    // padding included.
    d[40 + 9] = d[40 + 10] = d[40 + 11] = 0;   // row padding
    d[40 + 21] = d[40 + 22] = d[40 + 23] = 0;
    return d;
}

// Little-endian whatever the host: 0x10000 at offset 44 is stored as 0, 0, 1, 0. The caller must
// leave four bytes from `at`, as the index is not checked.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// An enhanced metafile: header (frame 0,0 - 2540,1270), one rectangle record and the end.
std::vector<uint8_t> Emf() {
    std::vector<uint8_t> v(88 + 24 + 20, 0);
    Put32(v, 0, 1);
    Put32(v, 4, 88);
    Put32(v, 32, 2540);
    Put32(v, 36, 1270);
    Put32(v, 40, 0x464D4520);
    Put32(v, 44, 0x10000);
    // The stated size must equal the real one, 88 + 24 + 20 = 132 bytes, and the 3 records below
    // count the header itself.
    Put32(v, 48, uint32_t(v.size()));
    Put32(v, 52, 3);
    Put32(v, 88, 43);   // rectangle
    Put32(v, 92, 24);
    for (int i = 0; i < 4; ++i) Put32(v, 96 + 4 * i, uint32_t(10 * i));
    // The end record starts at 88 + 24 = 112. Its size, 20, stands at 116 and again in its last
    // four bytes, at 128.
    Put32(v, 112, 14);
    Put32(v, 116, 20);
    Put32(v, 124, 16);
    Put32(v, 128, 20);
    return v;
}

// Gives each test an empty clipboard, no memory blocks and one window to open the clipboard with.
// Bitmaps are compared with a starting count instead of zero.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clipboard is reset before the memory because its reset frees the blocks it still
        // holds, and their handles must be valid then.
        cb::ResetAll();
        gm::ResetAll();
        w::ResetAll();
        w::RegisterClass("Frame", nullptr);
        frame = w::CreateWindow("Frame", "frame", 0, 0, {});
        // Bitmaps of the process's earlier tests are not reset: the counts are this test's own.
        bitmaps = bm::ObjectCount();
    }
    void TearDown() override {
        cb::ResetAll();
        gm::ResetAll();
        w::ResetAll();
    }
    w::HWND frame = 0;
    size_t bitmaps = 0;
};

// Runs without the fixture, so it clears the blocks itself; the final count of zero depends on
// that.
TEST(GlobalMemory, FlagsLocksAndResize) {
    gm::ResetAll();
    gm::HGLOBAL h = gm::GlobalAlloc(gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE | gm::GMEM_ZEROINIT, 10);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(gm::GlobalSize(h), 10u);
    // GMEM_ZEROINIT acts on the allocation alone and is not among the flags reported afterwards.
    EXPECT_EQ(gm::GlobalFlags(h), uint32_t(gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE));
    auto* p = static_cast<uint8_t*>(gm::GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9], 0);
    p[0] = 7;
    EXPECT_EQ(gm::GlobalLock(h), p);
    // The lock count is part of the flags word, so two locks read as 2 under the mask.
    EXPECT_EQ(gm::GlobalFlags(h) & gm::GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(gm::GlobalHandle(p), h);
    // The result tells whether the block is still locked: the first call goes from 2 to 1 and
    // gives true, the second from 1 to 0 and gives false without having failed.
    EXPECT_TRUE(gm::GlobalUnlock(h));
    EXPECT_FALSE(gm::GlobalUnlock(h));
    EXPECT_EQ(gm::GlobalReAlloc(h, 100, gm::GMEM_ZEROINIT), h);
    EXPECT_EQ(gm::GlobalSize(h), 100u);
    // The handle survives a resize but the address may not, so the pointer is fetched again before
    // use.
    p = static_cast<uint8_t*>(gm::GlobalLock(h));
    EXPECT_EQ(p[0], 7) << "a resize keeps the leading bytes";
    EXPECT_EQ(p[99], 0);
    gm::GlobalUnlock(h);
    EXPECT_EQ(gm::GlobalAlloc(0, size_t(1) << 40), 0u);
    // Zero means success here; a failed free returns the handle it was given.
    EXPECT_EQ(gm::GlobalFree(h), 0u);
    EXPECT_EQ(gm::GlobalFree(h), h) << "a second free fails";
    EXPECT_EQ(gm::GlobalSize(h), 0u);
    EXPECT_EQ(gm::GlobalLock(h), nullptr);
    EXPECT_EQ(gm::GlobalFlags(h), uint32_t(gm::GMEM_INVALID_HANDLE));
    EXPECT_EQ(gm::BlockCount(), 0u);
}

// Walks one cut through its whole life: five formats set in one opening, read back in another,
// converted, emptied, and then the metafile conversion run the other way.
TEST_F(ClipboardTest, CutFormatsInOneOpeningReadBackAndConvert) {
    uint32_t priv = cb::RegisterClipboardFormat("Vexilor Elements");
    uint32_t raster = cb::RegisterClipboardFormat("QUOREL Raster");
    EXPECT_GE(priv, 0xC000u);
    EXPECT_EQ(raster, priv + 1);
    EXPECT_EQ(cb::RegisterClipboardFormat("quorel raster"), raster) << "one number per name";
    EXPECT_EQ(cb::RegisterClipboardFormat(""), 0u);
    char name[8];
    // The buffer of 8 includes the terminating zero, so 7 characters are copied and the name is
    // cut after the space. A predefined format such as CF_TEXT has no registered name and gives 0.
    EXPECT_EQ(cb::GetClipboardFormatName(raster, name, sizeof name), 7);
    EXPECT_STREQ(name, "QUOREL ");
    EXPECT_EQ(cb::GetClipboardFormatName(cb::CF_TEXT, name, sizeof name), 0);

    const uint32_t zeroed = gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE | gm::GMEM_ZEROINIT;
    std::vector<uint8_t> dib = Dib24(), text = {'a', 'b', 'c', 0}, elems = {1, 2, 3, 4, 5},
                         file(488 + 100, 0x5A), emf = Emf();
    struct Item {
        uint32_t format;
        uint32_t flags;
        const std::vector<uint8_t>* bytes;
    } items[] = {{cb::CF_DIB, zeroed, &dib},
                 {cb::CF_TEXT, zeroed, &text},
                 {priv, gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE, &elems},
                 {raster, gm::GMEM_MOVEABLE, &file},
                 {cb::CF_ENHMETAFILE, gm::GMEM_MOVEABLE, &emf}};

    ASSERT_TRUE(cb::OpenClipboard(frame));
    ASSERT_TRUE(cb::EmptyClipboard());
    for (const Item& it : items) {
        gm::HGLOBAL h = Block(it.flags, *it.bytes);
        // The same handle coming back means success, and from then on the block belongs to the
        // clipboard, so the test does not free it.
        EXPECT_EQ(cb::SetClipboardData(it.format, h), h);
    }
    ASSERT_TRUE(cb::CloseClipboard());
    EXPECT_EQ(cb::GetClipboardOwner(), frame);
    EXPECT_EQ(cb::GetClipboardData(cb::CF_TEXT), 0u) << "reading needs an opening";

    ASSERT_TRUE(cb::OpenClipboard(frame));
    for (const Item& it : items) EXPECT_EQ(Bytes(cb::GetClipboardData(it.format)), *it.bytes) << it.format;
    // Exact equality also shows that no sharing flag was added and that no lock was left on the
    // block by the read above.
    EXPECT_EQ(gm::GlobalFlags(cb::GetClipboardData(raster)), uint32_t(gm::GMEM_MOVEABLE));

    // Set formats first, in order, then those the clipboard can make.
    std::vector<uint32_t> order;
    // Zero starts the walk, each format found is the key to the next, and zero ends it.
    for (uint32_t f = cb::EnumClipboardFormats(0); f; f = cb::EnumClipboardFormats(f)) order.push_back(f);
    // Five formats were set. Text adds Unicode and OEM text, the packed bitmap adds a device
    // bitmap and the enhanced metafile adds a picture, nine in all.
    std::vector<uint32_t> want = {cb::CF_DIB, cb::CF_TEXT, priv, raster, cb::CF_ENHMETAFILE,
                                  cb::CF_UNICODETEXT, cb::CF_OEMTEXT, cb::CF_BITMAP, cb::CF_METAFILEPICT};
    EXPECT_EQ(order, want);
    EXPECT_EQ(cb::CountClipboardFormats(), 9);

    // The device bitmap made from the packed one has its pixels.
    bm::HBITMAP b = cb::GetClipboardData(cb::CF_BITMAP);
    ASSERT_NE(b, 0u);
    bm::BitmapInfoHeader q;
    q.width = 3;
    q.height = 2;
    q.bitCount = 24;
    std::vector<uint8_t> rows(24);
    bm::HDC dc = bm::CreateCompatibleDC(0);
    ASSERT_EQ(bm::GetDIBits(dc, b, 0, 2, rows.data(), &q, nullptr, bm::DIB_RGB_COLORS), 2);
    bm::DeleteDC(dc);
    // Offsets 0, 4 and 8 lie in the first row and 12, 16 and 20 in the second, one byte from each
    // of the six pixels and none from the padding.
    for (size_t i : {0u, 4u, 8u, 12u, 16u, 20u}) EXPECT_EQ(rows[i], dib[40 + i]) << i;

    // The metafile picture carries the frame in hundredths of a millimetre and the
    // enhanced records, which come back whole.
    gm::HGLOBAL mfp = cb::GetClipboardData(cb::CF_METAFILEPICT);
    std::vector<uint8_t> pict = Bytes(mfp);
    ASSERT_EQ(pict.size(), cb::kMetafilePictSize);
    EXPECT_EQ(pict[0], cb::MM_ANISOTROPIC);
    EXPECT_EQ(pict[4] | pict[5] << 8, 2540);
    EXPECT_EQ(pict[8] | pict[9] << 8, 1270);
    // The last field is the handle of a second block. The top byte is widened to unsigned first,
    // since shifting it by 24 as an int could reach the sign bit.
    gm::HGLOBAL inner = pict[12] | pict[13] << 8 | pict[14] << 16 | uint32_t(pict[15]) << 24;
    // This copy must be taken before the clipboard is emptied, because emptying frees the inner
    // block along with the picture.
    std::vector<uint8_t> old = Bytes(inner);
    ASSERT_TRUE(cb::CloseClipboard());

    std::vector<uint16_t> unicode;
    ASSERT_TRUE(cb::OpenClipboard(frame));
    std::vector<uint8_t> u = Bytes(cb::GetClipboardData(cb::CF_UNICODETEXT));
    EXPECT_EQ(u, (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    // Put the old form alone: the enhanced one is made back from it, byte for byte.
    ASSERT_TRUE(cb::EmptyClipboard());
    EXPECT_EQ(gm::BlockCount(), 0u) << "emptying frees every block, made ones too";
    gm::HGLOBAL mf = Block(gm::GMEM_MOVEABLE, old);
    uint8_t mp[cb::kMetafilePictSize];
    // The picture only carries the handle of the metafile, so two blocks pass to the clipboard
    // with one call.
    cb::WriteMetafilePict({cb::MM_ANISOTROPIC, 2540, 1270, mf}, mp);
    cb::SetClipboardData(cb::CF_METAFILEPICT, gm::FromBytes(gm::GMEM_MOVEABLE, mp, sizeof mp));
    EXPECT_EQ(Bytes(cb::GetClipboardData(cb::CF_ENHMETAFILE)), emf);
    // A metafile whose records are not ours becomes an empty one of the picture's size.
    cb::EmptyClipboard();
    // A bare 24-byte metafile: an 18-byte header, giving its own size as 12 words, and a 6-byte
    // end record.
    std::vector<uint8_t> plain = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    cb::WriteMetafilePict({cb::MM_ANISOTROPIC, 100, 200, Block(gm::GMEM_MOVEABLE, plain)}, mp);
    cb::SetClipboardData(cb::CF_METAFILEPICT, gm::FromBytes(gm::GMEM_MOVEABLE, mp, sizeof mp));
    std::vector<uint8_t> made = Bytes(cb::GetClipboardData(cb::CF_ENHMETAFILE));
    ASSERT_GE(made.size(), 88u);
    EXPECT_EQ(made[32] | made[33] << 8, 100);
    EXPECT_EQ(made[36] | made[37] << 8, 200);
    ASSERT_TRUE(cb::CloseClipboard());
    // Resetting a closed clipboard must also free what it holds: the plain metafile, its picture
    // and the enhanced one made from it.
    cb::ResetAll();
    EXPECT_EQ(gm::BlockCount(), 0u);
    EXPECT_EQ(bm::ObjectCount(), bitmaps);
}

TEST_F(ClipboardTest, OpeningOwnershipAndFailures) {
    w::HWND other = w::CreateWindow("Frame", "other", 0, 0, {});
    EXPECT_EQ(cb::SetClipboardData(cb::CF_TEXT, Block(0, {'x', 0})), 0u) << "setting needs an opening";
    // A refused block stays with the caller, so it is cleared here to keep it out of the counts
    // below.
    gm::ResetAll();
    ASSERT_TRUE(cb::OpenClipboard(frame));
    EXPECT_FALSE(cb::OpenClipboard(other)) << "one window at a time";
    EXPECT_EQ(cb::GetOpenClipboardWindow(), frame);
    cb::EmptyClipboard();
    // The same block under two formats, and a replaced block: each freed once.
    gm::HGLOBAL a = Block(0, {'a', 0}), b = Block(0, {'b', 0});
    cb::SetClipboardData(cb::CF_TEXT, a);
    cb::SetClipboardData(cb::CF_OEMTEXT, a);
    cb::SetClipboardData(cb::CF_TEXT, b);
    // Replacing the text must not free `a`, which is still held as OEM text, so both blocks
    // remain.
    EXPECT_EQ(gm::BlockCount(), 2u);
    EXPECT_EQ(cb::SetClipboardData(cb::CF_TEXT, 0), 0u);
    cb::CloseClipboard();

    ASSERT_TRUE(cb::OpenClipboard(other));
    ASSERT_TRUE(cb::EmptyClipboard());
    // Emptying by another window frees what the first one set and moves the ownership to it.
    EXPECT_EQ(gm::BlockCount(), 0u);
    EXPECT_EQ(cb::GetClipboardOwner(), other);
    EXPECT_FALSE(cb::IsClipboardFormatAvailable(cb::CF_TEXT));
    cb::CloseClipboard();

    struct Case {
        cb::Operation op;
    } cases[] = {{cb::Operation::Open}, {cb::Operation::Empty}, {cb::Operation::Close}};
    for (const Case& c : cases) {
        cb::FailNext(c.op);
        bool opened = cb::OpenClipboard(frame);
        EXPECT_EQ(opened, c.op != cb::Operation::Open);
        // A failed opening leaves nothing to empty or close, so the rest of the round is skipped.
        if (!opened) continue;
        EXPECT_EQ(cb::EmptyClipboard(), c.op != cb::Operation::Empty);
        EXPECT_EQ(cb::CloseClipboard(), c.op != cb::Operation::Close);
        if (c.op == cb::Operation::Close) {
            // The failed close left the clipboard open. This second one really closes it, which
            // the check after the loop needs.
            EXPECT_TRUE(cb::CloseClipboard()) << "only the next call fails";
        }
    }
    EXPECT_FALSE(cb::CloseClipboard());
}

TEST_F(ClipboardTest, DeviceBitmapGivesAPackedOne) {
    std::vector<uint8_t> dib = Dib24();
    bm::BitmapInfoHeader h;
    ASSERT_TRUE(bm::ReadInfoHeader(dib.data(), dib.size(), &h));
    bm::HBITMAP b = bm::CreateDIBitmap(0, &h, bm::CBM_INIT, dib.data() + 40, nullptr, bm::DIB_RGB_COLORS);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(cb::OpenClipboard(frame));
    cb::EmptyClipboard();
    cb::SetClipboardData(cb::CF_BITMAP, b);
    // The packed form is offered as soon as the device bitmap is set, before anyone has asked for
    // its data.
    EXPECT_TRUE(cb::IsClipboardFormatAvailable(cb::CF_DIB));
    std::vector<uint8_t> out = Bytes(cb::GetClipboardData(cb::CF_DIB));
    bm::Dib parsed;
    ASSERT_TRUE(bm::ParsePackedDib(out.data(), out.size(), &parsed));
    EXPECT_EQ(parsed.header.width, 3);
    EXPECT_EQ(parsed.header.height, 2);
    EXPECT_EQ(parsed.header.bitCount, 24);
    EXPECT_EQ(parsed.bits, std::vector<uint8_t>(dib.begin() + 40, dib.end()));
    cb::EmptyClipboard();
    EXPECT_EQ(bm::ObjectCount(), bitmaps) << "the clipboard deletes the bitmap it was given";
    cb::CloseClipboard();
}

TEST_F(ClipboardTest, TextKeepsWithinTheBlockAndConvertsCodePages) {
    ASSERT_TRUE(os::text::SetACP(932));
    ASSERT_TRUE(cb::OpenClipboard(frame));
    cb::EmptyClipboard();
    // No terminating zero: the text ends with the block.
    cb::SetClipboardData(cb::CF_TEXT, Block(0, {'A', 0x82, 0xA0}));
    // In code page 932 the bytes 0x82 0xA0 are one character, so three bytes become two characters
    // and a zero, six bytes in all.
    std::vector<uint8_t> u = Bytes(cb::GetClipboardData(cb::CF_UNICODETEXT));
    EXPECT_EQ(u, (std::vector<uint8_t>{'A', 0, 0x42, 0x30, 0, 0}));   // U+3042
    cb::EmptyClipboard();
    cb::SetClipboardData(cb::CF_UNICODETEXT, Block(0, {0x42, 0x30, 'z'}));   // odd size
    // Three bytes hold one whole 16-bit unit; the odd 'z' is dropped and a terminating zero added.
    EXPECT_EQ(Bytes(cb::GetClipboardData(cb::CF_TEXT)), (std::vector<uint8_t>{0x82, 0xA0, 0}));
    cb::CloseClipboard();
    // The fixture does not reset the code page, so it is set to 1252 for the tests that follow.
    os::text::SetACP(1252);
}

} // namespace
