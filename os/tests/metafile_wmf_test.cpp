// Windows metafiles: recording contexts played back equal the same calls made directly;
// handles from bits are strict (a buffer is scanned offset by offset for one); the
// conversions between the formats keep the picture.
#include "cpu_time.h"
#include "metafile_support.h"

#include <functional>

using namespace mftest;

namespace {

// Records a shared drawing scene into a Windows metafile, takes its bits and checks them from
// several sides: played back against direct drawing, read as header and records, spoiled in one
// place at a time, and converted to and from the enhanced format. Most tests start from the bits
// and open their own handle, which they must delete because the fixture counts the metafiles left.
// Sizes inside the bits are in 16-bit words, while the record walk gives bytes.
constexpr int kW = 200, kH = 160;

using WmfTest = MetafileTest;

std::vector<uint8_t> RecordScene() {
    HDC mdc = CreateMetaFileA(nullptr);
    EXPECT_NE(mdc, 0u);
    // Drawing code can ask a context what it is; a recording one has to answer that it is a
    // metafile.
    EXPECT_EQ(GetDeviceCaps(mdc, TECHNOLOGY), DT_METAFILE);
    DrawScene(mdc, true);
    HMETAFILE mf = CloseMetaFile(mdc);
    std::vector<uint8_t> b = WmfBytes(mf);
    DeleteMetaFile(mf);
    return b;
}

TEST_F(WmfTest, RecordedDrawingPlaysBackAsDrawnDirectly) {
    std::vector<uint8_t> bits = RecordScene();
    // One handle serves both depths, so a play must leave the metafile fit to be played again.
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<uint32_t>(bits.size()), bits.data());
    ASSERT_NE(mf, 0u);
    for (int depth : {1, 32}) {
        Canvas direct(kW, kH, depth), played(kW, kH, depth);
        White(direct);
        White(played);
        DrawScene(direct.dc, true);
        ASSERT_TRUE(PlayMetaFile(played.dc, mf));
        EXPECT_EQ(Differ(direct, played), 0) << depth << " bits";
    }
    DeleteMetaFile(mf);
}

TEST_F(WmfTest, HeaderCountsObjectsAndTheLargestRecord) {
    std::vector<uint8_t> b = RecordScene();
    EXPECT_EQ(Le16(b, 0), 1);   // in memory
    // Nine words are the 18 bytes after which the first record starts.
    EXPECT_EQ(Le16(b, 2), 9);
    EXPECT_EQ(Le32(b, 6) * 2, b.size());
    uint32_t largest = 0;
    std::vector<RecordView> recs = WmfRecords(b);
    for (const RecordView& r : recs) largest = std::max<uint32_t>(largest, static_cast<uint32_t>(r.size / 2));
    // The largest record is given in words, so the sizes from the walk are halved before they are
    // compared.
    EXPECT_EQ(Le32(b, 12), largest);
    EXPECT_EQ(recs.back().type, 0);
    // Objects go to the lowest free slot, so a drawing that keeps few alive needs few.
    EXPECT_LE(Le16(b, 10), 6);
}

TEST_F(WmfTest, BadBitsAreRefusedAndABufferCanBeScanned) {
    const std::vector<uint8_t> good = RecordScene();
    std::vector<RecordView> recs = WmfRecords(good);
    // The second record is the one spoiled, so a check of the first record alone would not catch
    // it.
    size_t second = recs[1].at;
    // Each case spoils a fresh copy in one place, so a refusal can be put down to that change. For
    // the record past the end, 0x40 in the third size byte claims at least 0x400000 words, or 8
    // MB.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(18); }},
        {"bad type", [](std::vector<uint8_t>& b) { b[0] = 3; }},
        {"bad header size", [](std::vector<uint8_t>& b) { b[2] = 10; }},
        {"bad version", [](std::vector<uint8_t>& b) { b[5] = 2; }},
        {"record of size 0", [&](std::vector<uint8_t>& b) { std::fill(b.begin() + second, b.begin() + second + 4, 0); }},
        {"record past the end", [&](std::vector<uint8_t>& b) { b[second + 2] = 0x40; }},
        {"no end record", [&](std::vector<uint8_t>& b) { b[recs.back().at + 4] = 0x1E; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.spoil(b);
        HMETAFILE h = SetMetaFileBitsEx(static_cast<uint32_t>(b.size()), b.data());
        EXPECT_EQ(h, 0u) << c.what;
        // A handle granted by mistake is still freed, so the failure is not reported a second time
        // as a leak.
        if (h) DeleteMetaFile(h);
    }
    // A header size beyond the bits (some writers count a placeable preamble in it) opens
    // when the records end within the bits.
    {
        std::vector<uint8_t> b = good;
        // This is the third byte of the total size at offset 6, which now claims at least 0x400000
        // words.
        b[8] = 0x40;
        HMETAFILE h = SetMetaFileBitsEx(static_cast<uint32_t>(b.size()), b.data());
        EXPECT_NE(h, 0u);
        if (h) DeleteMetaFile(h);
    }
    // A metafile inside other bytes: the first offset accepted is where it starts.
    size_t where = 1234;
    std::vector<uint8_t> buf(where + good.size() + 700, 0);
    // The filler is a running pattern and not zeros, so the scan meets many different false
    // headers. The 700 bytes after the metafile also require that trailing bytes do not get it
    // refused.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7 + 1);
    std::copy(good.begin(), good.end(), buf.begin() + static_cast<long>(where));
    const double t0 = vxtest::CpuSeconds();
    size_t found = buf.size();
    for (size_t off = 0; off < buf.size(); ++off) {
        HMETAFILE h = SetMetaFileBitsEx(static_cast<uint32_t>(buf.size() - off), buf.data() + off);
        if (h) {
            DeleteMetaFile(h);
            found = off;
            break;
        }
    }
    EXPECT_EQ(found, where);
    // 1234 offsets are refused before the match, so a refusal has to be cheap. CPU time is
    // measured, so a busy machine does not fail the test.
    EXPECT_LT(vxtest::CpuSeconds() - t0, 2.0);
}

TEST_F(WmfTest, PictureExtentsFillTheRectangleAskedFor) {
    HDC mdc = CreateMetaFileA(nullptr);
    SetMapMode(mdc, MM_ANISOTROPIC);
    SetWindowOrgEx(mdc, 0, 0, nullptr);
    SetWindowExtEx(mdc, 1000, 500, nullptr);
    SelectObject(mdc, GetStockObject(NULL_PEN));
    SelectObject(mdc, GetStockObject(BLACK_BRUSH));
    // Without a pen the fill stops one unit short at the right and bottom, so 1001 x 501 covers
    // the whole 1000 x 500 window.
    Rectangle(mdc, 0, 0, 1001, 501);
    HMETAFILE wmf = CloseMetaFile(mdc);
    std::vector<uint8_t> b = WmfBytes(wmf);
    DeleteMetaFile(wmf);
    MetaFilePict pict{MM_ANISOTROPIC, 100, 50, 0};   // display extents, as the element drawing passes them
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<uint32_t>(b.size()), b.data(), 0, &pict);
    ASSERT_NE(emf, 0u);
    Canvas c(140, 90, 32);
    White(c);
    Rect r{10, 20, 130, 80};
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, emf, &r));
    std::vector<uint8_t> px = c.Bits();
    // The target spans x 10 to 130 and y 20 to 80 with right and bottom excluded, so 129 and 79
    // are the last black pixels; the second loop probes just outside each edge.
    for (auto [x, y] : {std::pair{10, 20}, {129, 20}, {10, 79}, {129, 79}, {70, 50}})
        EXPECT_EQ(c.Px(px, x, y) & 0xFFFFFF, 0u) << x << "," << y;
    for (auto [x, y] : {std::pair{9, 20}, {130, 50}, {70, 19}, {70, 80}})
        EXPECT_EQ(c.Px(px, x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
    DeleteEnhMetaFile(emf);
}

TEST_F(WmfTest, EnhancedToWindowsAndBackKeepsTheDrawing) {
    Rect frame = PixelFrame(kW, kH);
    HDC edc = CreateEnhMetaFileA(0, nullptr, &frame, nullptr);
    DrawScene(edc, true);
    HENHMETAFILE emf = CloseEnhMetaFile(edc);
    uint32_t n = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, 0);
    ASSERT_GT(n, 18u);
    std::vector<uint8_t> wbits(n);
    ASSERT_EQ(GetWinMetaFileBits(emf, n, wbits.data(), MM_ANISOTROPIC, 0), n);
    HMETAFILE wmf = SetMetaFileBitsEx(n, wbits.data());
    ASSERT_NE(wmf, 0u);
    std::vector<uint8_t> again = WmfBytes(wmf);
    // Opening the converted bits and reading them back must not change a byte.
    EXPECT_EQ(again, wbits);
    MetaFilePict pict{MM_ANISOTROPIC, frame.right, frame.bottom, 0};
    HENHMETAFILE back = SetWinMetaFileBits(n, wbits.data(), 0, &pict);
    ASSERT_NE(back, 0u);
    Canvas a(kW, kH, 32), b(kW, kH, 32);
    White(a);
    White(b);
    Rect r{0, 0, kW, kH};
    ASSERT_TRUE(PlayEnhMetaFile(a.dc, emf, &r));
    ASSERT_TRUE(PlayEnhMetaFile(b.dc, back, &r));
    // The Windows format rounds to its 0.01 mm units: edges may move by a pixel.
    EXPECT_LT(Differ(a, b), kW * kH / 50);
    // Played straight into the window of its own mapping, too.
    Canvas d(kW, kH, 32);
    White(d);
    // The mode comes first, because viewport extents are ignored in MM_TEXT. The metafile brings
    // its own window, and the caller only says how many pixels it fills.
    SetMapMode(d.dc, MM_ANISOTROPIC);
    SetViewportExtEx(d.dc, kW, kH, nullptr);
    ASSERT_TRUE(PlayMetaFile(d.dc, wmf));
    SetMapMode(d.dc, MM_TEXT);
    EXPECT_LT(Differ(a, d), kW * kH / 50);
    DeleteMetaFile(wmf);
    DeleteEnhMetaFile(emf);
    DeleteEnhMetaFile(back);
}

} // namespace
