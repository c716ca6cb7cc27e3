// Enhanced metafiles: recording contexts played back equal the same calls made directly;
// the header says what was drawn; handles from bits refuse bad bits; the player turns,
// scales and keeps palettes.
#include "metafile_support.h"

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace mftest;

namespace {

// Drawing calls go into a context from CreateEnhMetaFileA, closing it yields a metafile handle,
// and that handle is judged by its header, its bytes or the pixels it plays onto a Canvas.
// EmfBytes turns a handle into bytes and EmfRecords splits those into views with a type, a size
// and an offset, so tests can read or damage a field in place and hand the bytes back through
// SetEnhMetaFileBits. A recording has to be closed before its records can be examined. Created
// objects are deleted and metafile handles released along the way, because the fixture counts what
// is left.
constexpr int kW = 200, kH = 160;

using EmfTest = MetafileTest;

// The caller owns the returned handle and must delete it. The check inside is an EXPECT because a
// fatal ASSERT cannot be used in a function that returns a value. The description is a pair of
// strings ended by a double null, the second null being the literal's own terminator.
HENHMETAFILE RecordScene(bool withPath) {
    Rect frame = PixelFrame(kW, kH);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0scene\0");
    EXPECT_NE(mdc, 0u);
    DrawScene(mdc, withPath);
    return CloseEnhMetaFile(mdc);
}

TEST_F(EmfTest, RecordedDrawingPlaysBackAsDrawnDirectly) {
    HENHMETAFILE mf = RecordScene(true);
    ASSERT_NE(mf, 0u);
    // One recording serves both depths, so nothing in it may depend on the depth of the canvas it
    // is played to.
    for (int depth : {1, 32}) {
        Canvas direct(kW, kH, depth), played(kW, kH, depth);
        White(direct);
        White(played);
        DrawScene(direct.dc, true);
        // The target has the size of the recorded frame, so the play is one to one and can be
        // compared pixel by pixel.
        Rect to{0, 0, kW, kH};
        ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &to));
        std::vector<uint8_t> a = direct.Bits(), b = played.Bits();
        // Differences are summed and checked once, so a broken play gives one failure with a count
        // instead of up to 32000 messages.
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) differ += direct.Px(a, x, y) != played.Px(b, x, y);
        EXPECT_EQ(differ, 0) << depth << " bits";
    }
    DeleteEnhMetaFile(mf);
}

// A bitmap blitted from any column, byte-aligned or not, plays back as blitted directly.
TEST_F(EmfTest, OneBitBlitsFromAnyColumnPlayBackAsDrawn) {
    Canvas page(kW, kH, 1);
    White(page);
    // Bars three pixels wide every seven columns do not repeat with the eight pixels of a byte, so
    // a source shifted by a few columns shows up as differing pixels. Their tops vary as well:
    // column 49 starts at row 147.
    for (int k = 0; k < kW; k += 7) PatBlt(page.dc, k, (k * 3) % kH, 3, kH / 3, BLACKNESS);
    // Columns 0 and 8 start on a byte of the one-bit source, 3 and 13 inside one.
    for (int sx : {0, 3, 8, 13}) {
        Rect frame = PixelFrame(kW, kH);
        HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, nullptr);
        ASSERT_NE(mdc, 0u);
        // The width shrinks with sx to stay inside the page: from column 13 it is 200 - 13 - 9 =
        // 178, which reads columns 13 to 190 and writes 5 to 182.
        ASSERT_TRUE(BitBlt(mdc, 5, 4, kW - sx - 9, kH - 10, page.dc, sx, 2, SRCCOPY));
        HENHMETAFILE mf = CloseEnhMetaFile(mdc);
        ASSERT_NE(mf, 0u);
        Canvas direct(kW, kH, 32), played(kW, kH, 32);
        White(direct);
        White(played);
        ASSERT_TRUE(BitBlt(direct.dc, 5, 4, kW - sx - 9, kH - 10, page.dc, sx, 2, SRCCOPY));
        Rect to{0, 0, kW, kH};
        ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &to));
        const std::vector<uint8_t> a = direct.Bits(), b = played.Bits();
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) differ += direct.Px(a, x, y) != played.Px(b, x, y);
        EXPECT_EQ(differ, 0) << "from column " << sx;
        DeleteEnhMetaFile(mf);
    }
}

TEST_F(EmfTest, HeaderHoldsBoundsFrameDescriptionAndCounts) {
    Rect frame = PixelFrame(kW, kH);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0ENHANCED METAFILE\0");
    EXPECT_EQ(GetDeviceCaps(mdc, TECHNOLOGY), DT_METAFILE);
    HPEN p = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    SelectObject(mdc, p);
    // Right and bottom are exclusive in the call but inclusive in the header's bounds, so 61 and
    // 41 come back as 60 and 40.
    Rectangle(mdc, 20, 30, 61, 41);
    SelectObject(mdc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    ASSERT_NE(mf, 0u);
    EnhMetaHeader h;
    ASSERT_EQ(GetEnhMetaFileHeader(mf, sizeof h, &h), sizeof h);
    EXPECT_EQ(h.bounds.left, 20);
    EXPECT_EQ(h.bounds.top, 30);
    EXPECT_EQ(h.bounds.right, 60);   // inclusive: the last pixel drawn
    EXPECT_EQ(h.bounds.bottom, 40);
    EXPECT_EQ(h.frame.right, frame.right);
    EXPECT_EQ(h.handles, 2);   // the metafile's own slot and one pen
    std::vector<uint8_t> b = EmfBytes(mf);
    EXPECT_EQ(h.bytes, b.size());
    EXPECT_EQ(h.records, EmfRecords(b).size());
    std::u16string desc;
    // The description is stored as 16-bit characters and its offset counts bytes from the start of
    // the file, hence the step of two.
    for (uint32_t i = 0; i < h.descriptionChars; ++i) desc.push_back(Le16(b, h.descriptionOffset + 2 * i));
    // The length is given because the text holds nulls and would otherwise end at the first: 7 + 1
    // + 17 + 1 = 26 characters.
    EXPECT_EQ(desc, std::u16string(u"VEXILOR\0ENHANCED METAFILE\0", 26));
    DeleteEnhMetaFile(mf);
}

TEST_F(EmfTest, ReselectingTheSelectedObjectHoldsItOnceAndIsRecordedEachTime) {
    // An object selected again where it already is: the call answers it, the context still
    // holds it once (deleted while selected it stays until let go, then goes at once), a
    // recording context records every selection, and drawing uses it either way.
    constexpr uint32_t kSelectObject = 37;
    struct Case {
        bool pen;
        int selects;
        bool recording;
    };
    const Case cases[] = {{true, 1, false}, {true, 3, false}, {false, 2, false},
                          {true, 1, true},  {true, 3, true},  {false, 2, true}};
    for (const Case& k : cases) {
        const COLORREF colour = RGB(10, 120, 230);
        HGDIOBJ obj = k.pen ? HGDIOBJ(CreatePen(PS_SOLID, 1, colour)) : HGDIOBJ(CreateSolidBrush(colour));
        ASSERT_NE(obj, 0u);
        Canvas direct(8, 8, 32);
        White(direct);
        const Rect frame = PixelFrame(8, 8);
        // Without recording, the calls draw on the canvas at once; with it, the canvas stays white
        // until the metafile is played, so the final pixel check covers both ways.
        HDC dc = k.recording ? CreateEnhMetaFileA(0, nullptr, &frame, nullptr) : direct.dc;
        ASSERT_NE(dc, 0u);
        // Counted after the object and the context exist, so the later differences come from the
        // object alone.
        const size_t count = ObjectCount();
        HGDIOBJ old = SelectObject(dc, obj);
        // Starts at 1 because the first selection, just above, answered the previous object; each
        // further one must answer obj itself.
        for (int i = 1; i < k.selects; ++i) EXPECT_EQ(SelectObject(dc, obj), obj) << k.selects;
        EXPECT_TRUE(DeleteObject(obj));
        EXPECT_EQ(ObjectCount(), count) << "held while selected, " << k.selects << " selects";
        // A null pen draws no outline, and the rectangle is then one pixel smaller to the right
        // and below, so 9 by 9 fills the 8 by 8 canvas.
        if (!k.pen) SelectObject(dc, GetStockObject(NULL_PEN));
        if (k.pen) {
            MoveToEx(dc, 0, 3, nullptr);
            LineTo(dc, 8, 3);
        } else {
            Rectangle(dc, 0, 0, 9, 9);
        }
        // The deleted object is still answered here as the one selected before; this call lets it
        // go, which is why the count drops by one right after.
        EXPECT_EQ(SelectObject(dc, old), obj);
        EXPECT_EQ(ObjectCount(), count - 1) << "let go once, freed at once, " << k.selects << " selects";
        if (k.recording) {
            HENHMETAFILE mf = CloseEnhMetaFile(dc);
            ASSERT_NE(mf, 0u);
            int selects = 0;
            for (const RecordView& r : EmfRecords(EmfBytes(mf))) selects += r.type == kSelectObject;
            // Besides the repeated selections there is the one putting the old object back, and
            // for a brush the null pen: three pen selections give 3 + 1 = 4 records, two brush
            // selections 2 + 1 + 1 = 4.
            EXPECT_EQ(selects, k.selects + 1 + (k.pen ? 0 : 1)) << k.selects;
            Rect to{0, 0, 8, 8};
            ASSERT_TRUE(PlayEnhMetaFile(direct.dc, mf, &to));
            DeleteEnhMetaFile(mf);
        }
        EXPECT_EQ(GetPixel(direct.dc, 4, 3), colour) << k.pen << " " << k.selects << " " << k.recording;
    }
}

TEST_F(EmfTest, DeletedObjectsFreeTheirSlotForTheNext) {
    HDC mdc = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
        HPEN p = CreatePen(PS_SOLID, 1, RGB(i, 0, 0));
        SelectObject(mdc, p);
        LineTo(mdc, 10 + i, 10);
        // The pen is let go before it is deleted; a deleted object that is still selected lives
        // on, and its slot could not be expected back yet.
        SelectObject(mdc, GetStockObject(BLACK_PEN));
        DeleteObject(p);
    }
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> b = EmfBytes(mf);
    std::vector<uint32_t> slots;
    // Type 38 is the pen creation record, whose slot number follows the 8 bytes of type and size.
    for (const RecordView& r : EmfRecords(b))
        if (r.type == 38) slots.push_back(Le32(b, r.at + 8));   // the pen's slot
    EXPECT_EQ(slots, (std::vector<uint32_t>{1, 1, 1}));
    EnhMetaHeader h;
    GetEnhMetaFileHeader(mf, sizeof h, &h);
    // Slot 0 belongs to the metafile and slot 1 is used by each pen in turn; without reuse the
    // three pens would make this 4.
    EXPECT_EQ(h.handles, 2);
    DeleteEnhMetaFile(mf);
}

TEST_F(EmfTest, PlayedUnderAQuarterTurnAboutTheCentreLandsTurned) {
    Rect frame = PixelFrame(100, 100);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, nullptr);
    SelectObject(mdc, GetStockObject(NULL_PEN));
    SelectObject(mdc, GetStockObject(BLACK_BRUSH));
    Rectangle(mdc, 10, 10, 31, 31);   // the top-left corner
    SelectObject(mdc, GetStockObject(BLACK_PEN));
    SelectObject(mdc, GetStockObject(WHITE_BRUSH));
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    Canvas c(100, 100, 32);
    White(c);
    // World transforms can be changed only in the advanced graphics mode, so this must precede the
    // calls below.
    SetGraphicsMode(c.dc, GM_ADVANCED);
    XForm to{1, 0, 0, 1, -50, -50}, turn{0, 1, -1, 0, 0, 0}, back{1, 0, 0, 1, 50, 50};
    // Right multiplication appends each step: centre to origin, turn, and back. The turn maps (x,
    // y) to (-y, x), so (20, 20) goes to (-30, -30), then (30, -30), and lands at (80, 20).
    ModifyWorldTransform(c.dc, &to, MWT_RIGHTMULTIPLY);
    ModifyWorldTransform(c.dc, &turn, MWT_RIGHTMULTIPLY);
    ModifyWorldTransform(c.dc, &back, MWT_RIGHTMULTIPLY);
    Rect r{0, 0, 100, 100};
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, mf, &r));
    XForm now;
    GetWorldTransform(c.dc, &now);
    EXPECT_EQ(now.eM12, 1.0f) << "the caller's transform is back";
    std::vector<uint8_t> px = c.Bits();
    EXPECT_EQ(c.Px(px, 80, 20) & 0xFFFFFF, 0u) << "top-right after the turn";
    EXPECT_EQ(c.Px(px, 20, 20) & 0xFFFFFF, 0xFFFFFFu);
    // A turn the other way would have put the square here, so this pixel checks the direction.
    EXPECT_EQ(c.Px(px, 20, 80) & 0xFFFFFF, 0xFFFFFFu);
    DeleteEnhMetaFile(mf);
}

TEST_F(EmfTest, PlayedIntoALargerRectangleScales) {
    Rect frame = PixelFrame(50, 40);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, nullptr);
    SelectObject(mdc, GetStockObject(NULL_PEN));
    SelectObject(mdc, GetStockObject(BLACK_BRUSH));
    Rectangle(mdc, 25, 20, 51, 41);   // the bottom-right quarter
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    Canvas c(120, 100, 32);
    White(c);
    // A frame of 50 by 40 pixels played into 100 by 80 doubles everything: the corner (25, 20)
    // lands at 10 + 50 = 60 and 10 + 20 * 2 = 50, so (62, 52) is black and (57, 47) still white.
    Rect r{10, 10, 110, 90};
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, mf, &r));
    std::vector<uint8_t> px = c.Bits();
    EXPECT_EQ(c.Px(px, 62, 52) & 0xFFFFFF, 0u);
    EXPECT_EQ(c.Px(px, 105, 85) & 0xFFFFFF, 0u);
    EXPECT_EQ(c.Px(px, 57, 47) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(c.Px(px, 112, 92) & 0xFFFFFF, 0xFFFFFFu) << "nothing outside the rectangle";
    DeleteEnhMetaFile(mf);
}

TEST_F(EmfTest, PaletteSelectedWhileRecordingIsTheMetafilesPalette) {
    PaletteEntry e[3] = {{10, 20, 30, 0}, {200, 100, 50, 0}, {1, 2, 3, 0}};
    HPALETTE pal = os::bitmap::CreatePalette(0x300, e, 3);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    HPALETTE old = SelectPalette(mdc, pal, false);
    EXPECT_EQ(RealizePalette(mdc), 3u);
    SelectPalette(mdc, old, false);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    // The palette is gone before the entries are asked for, so they have to come from the metafile
    // itself.
    DeleteObject(pal);
    // With no buffer the call answers just the number of entries.
    ASSERT_EQ(GetEnhMetaFilePaletteEntries(mf, 0, nullptr), 3u);
    PaletteEntry got[3];
    ASSERT_EQ(GetEnhMetaFilePaletteEntries(mf, 3, got), 3u);
    EXPECT_EQ(got[1].red, 200);
    EXPECT_EQ(got[2].blue, 3);
    Canvas c(10, 10, 32);
    Rect r{0, 0, 10, 10};
    EXPECT_TRUE(PlayEnhMetaFile(c.dc, mf, &r)) << "palette records play";
    DeleteEnhMetaFile(mf);
    HDC plain = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    mf = CloseEnhMetaFile(plain);
    EXPECT_EQ(GetEnhMetaFilePaletteEntries(mf, 0, nullptr), 0u);
    DeleteEnhMetaFile(mf);
}

// A recording onto a file is written as it goes (several megabytes of bitmap here): the
// file, its handle and what they play are those of the same recording kept in memory.
TEST_F(EmfTest, ALargeRecordingOntoAFileEqualsTheOneInMemory) {
    constexpr int W = 6400, H = 4000;
    Canvas page(W, H, 1);
    White(page);
    for (int k = 0; k < W; k += 37) PatBlt(page.dc, k, (k * 3) % H, 5, H / 3, BLACKNESS);
    const std::string file = ::testing::TempDir() + "/emf_large.emf";
    // A file left by an earlier run must not stand in for the one recorded here.
    std::remove(file.c_str());
    std::vector<uint8_t> kept[2];
    // Memory comes first, because the file pass compares what it reads back with kept[0].
    for (int onFile = 0; onFile < 2; ++onFile) {
        Rect frame = PixelFrame(W, H);
        HDC mdc = CreateEnhMetaFileA(0, onFile ? file.c_str() : nullptr, &frame, "VEXILOR\0\0");
        ASSERT_NE(mdc, 0u);
        for (int band = 0; band < 6; ++band)   // bands of the page, as a print draws them
            ASSERT_TRUE(BitBlt(mdc, 0, band * H / 6, W, H / 6, page.dc, 0, band * H / 6, SRCCOPY));
        HENHMETAFILE mf = CloseEnhMetaFile(mdc);
        ASSERT_NE(mf, 0u);
        kept[onFile] = EmfBytes(mf);
        Canvas played(W / 10, H / 10, 32);
        White(played);
        Rect to{0, 0, W / 10, H / 10};
        ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &to));
        if (onFile) {
            // The file is opened by name while the recording's own handle is still alive, so its
            // content must be complete once the context is closed.
            HENHMETAFILE fromFile = GetEnhMetaFileA(file.c_str());
            ASSERT_NE(fromFile, 0u);
            EXPECT_EQ(EmfBytes(fromFile), kept[0]);
            Canvas again(W / 10, H / 10, 32);
            White(again);
            ASSERT_TRUE(PlayEnhMetaFile(again.dc, fromFile, &to));
            EXPECT_EQ(again.Bits(), played.Bits());
            DeleteEnhMetaFile(fromFile);
        }
        DeleteEnhMetaFile(mf);
    }
    // At one bit a pixel a row takes 800 bytes, and six bands of 666 rows make 3196800 against the
    // 3145728 required. The margin is thin: a slightly smaller W or H fails here.
    EXPECT_GT(kept[0].size(), size_t(3) << 20) << "more than the recording holds back at a time";
    EXPECT_EQ(kept[1], kept[0]);
    std::remove(file.c_str());
}

TEST_F(EmfTest, BitsRoundTripAndCopiesAndFiles) {
    HENHMETAFILE mf = RecordScene(false);
    std::vector<uint8_t> b = EmfBytes(mf);
    HENHMETAFILE again = SetEnhMetaFileBits(static_cast<uint32_t>(b.size()), b.data());
    ASSERT_NE(again, 0u);
    EXPECT_EQ(EmfBytes(again), b);
    std::string file = ::testing::TempDir() + "/emf_copy.emf";
    HENHMETAFILE copy = CopyEnhMetaFileA(again, file.c_str());
    ASSERT_NE(copy, 0u);
    HENHMETAFILE fromFile = GetEnhMetaFileA(file.c_str());
    ASSERT_NE(fromFile, 0u);
    EXPECT_EQ(EmfBytes(fromFile), b);
    EXPECT_EQ(GetEnhMetaFileA((file + ".none").c_str()), 0u);
    // The four handles stand for equal bytes but are separate metafiles, so each must be deleted,
    // and deleting one leaves the others valid.
    for (HENHMETAFILE h : {mf, again, copy, fromFile}) EXPECT_TRUE(DeleteEnhMetaFile(h));
    // The handle is already deleted, so a second delete must report failure.
    EXPECT_FALSE(DeleteEnhMetaFile(mf));
    std::remove(file.c_str());
}

// A picture read from a file holds the file's bytes: another program cutting the file short
// afterwards changes nothing that is played (a mapping of it would end the process on the
// first lost page); a file shorter than its header says is refused.
TEST_F(EmfTest, AFileCutShortAfterItIsOpenedPlaysAsReadAndAShortFileIsRefused) {
    HENHMETAFILE mf = RecordScene(true);
    const std::vector<uint8_t> good = EmfBytes(mf);
    // Makes sure that the 108 bytes tried below really are a shortened file.
    ASSERT_GT(good.size(), 200u);
    const std::string file = ::testing::TempDir() + "/emf_cut.emf";
    // An ASSERT in here leaves only the lambda, not the test; the test runs on after such a
    // failure.
    auto write = [&](size_t n) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(good.data(), 1, n, f), n);
        std::fclose(f);
    };
    write(good.size());
    HENHMETAFILE fromFile = GetEnhMetaFileA(file.c_str());
    ASSERT_NE(fromFile, 0u);
    ASSERT_EQ(truncate(file.c_str(), 0), 0);
    Rect to{0, 0, kW, kH};
    Canvas direct(kW, kH, 32), played(kW, kH, 32);
    White(direct);
    White(played);
    ASSERT_TRUE(PlayEnhMetaFile(direct.dc, mf, &to));
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, fromFile, &to));
    EXPECT_EQ(played.Bits(), direct.Bits());
    EXPECT_EQ(EmfBytes(fromFile), good);
    DeleteEnhMetaFile(fromFile);
    // Cut in the middle of the records, cut after the fixed header fields, and empty.
    for (size_t n : {good.size() / 2, size_t(108), size_t(0)}) {
        write(n);
        EXPECT_EQ(GetEnhMetaFileA(file.c_str()), 0u) << n << " bytes";
    }
    DeleteEnhMetaFile(mf);
    std::remove(file.c_str());
}

TEST_F(EmfTest, BadBitsAreRefused) {
    HENHMETAFILE mf = RecordScene(true);
    const std::vector<uint8_t> good = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    std::vector<RecordView> recs = EmfRecords(good);
    ASSERT_GT(recs.size(), 4u);
    // The first record after the header; its size field is the four bytes at second + 4, low byte
    // first.
    size_t second = recs[1].at;
    // Each entry breaks one field of otherwise good bytes. Header fields are found by offset:
    // record size at 4, signature at 40, total bytes at 48, description length at 60. Setting a
    // high byte makes a value huge: 0x7F in the top byte of a record's size claims over two
    // billion bytes. Adding 2 to a size breaks its multiple of four, and retyping the last record
    // leaves no end record.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(108); }},
        {"no signature", [](std::vector<uint8_t>& b) { b[40] ^= 1; }},
        {"record of size 0", [&](std::vector<uint8_t>& b) { std::fill(b.begin() + second + 4, b.begin() + second + 8, 0); }},
        {"record past the end", [&](std::vector<uint8_t>& b) { b[second + 7] = 0x7F; }},
        {"unaligned record", [&](std::vector<uint8_t>& b) { b[second + 4] += 2; }},
        {"bytes beyond the buffer", [](std::vector<uint8_t>& b) { b[51] = 0x40; }},
        {"no end record", [&](std::vector<uint8_t>& b) { b[recs.back().at] = 70; }},
        {"header larger than the file", [](std::vector<uint8_t>& b) { b[6] = 0x10; }},
        {"description past the header", [](std::vector<uint8_t>& b) { b[60] = 0xFF; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that a refusal comes from this damage and not from an
        // earlier one.
        std::vector<uint8_t> b = good;
        c.spoil(b);
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<uint32_t>(b.size()), b.data());
        EXPECT_EQ(h, 0u) << c.what;
        if (h) DeleteEnhMetaFile(h);
    }
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), 0u);
}

TEST_F(EmfTest, BadRecordsEndThePlayWithFailure) {
    // A polygon claiming more points than its record holds, and a selection of a slot
    // that was never filled: the handle is made, the play fails, nothing is read beyond.
    HDC mdc = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    const Point tri[] = {{1, 1}, {20, 3}, {5, 15}};
    Polygon(mdc, tri, 3);
    HPEN p = CreatePen(PS_SOLID, 1, 0);
    SelectObject(mdc, p);
    SelectObject(mdc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> good = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    for (int spoil = 0; spoil < 2; ++spoil) {
        std::vector<uint8_t> b = good;
        // The edits change values but no sizes, so the offsets taken beforehand stay right and the
        // bytes are still accepted as a metafile.
        for (const RecordView& r : EmfRecords(b)) {
            // The count follows 8 bytes of type and size and 16 of bounds. It claims 200 points,
            // 800 bytes at two 16-bit coordinates each, where the record holds three.
            if (spoil == 0 && r.type == 86) b[r.at + 24] = 200;                    // point count
            // Stock objects are recorded with the top bit set, so the value 1 matches the pen's
            // selection and not the black pen's.
            if (spoil == 1 && r.type == 37 && Le32(b, r.at + 8) == 1) b[r.at + 8] = 9;   // slot
        }
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<uint32_t>(b.size()), b.data());
        ASSERT_NE(h, 0u);
        Canvas c(30, 30, 32);
        Rect r{0, 0, 30, 30};
        EXPECT_FALSE(PlayEnhMetaFile(c.dc, h, &r)) << spoil;
        DeleteEnhMetaFile(h);
    }
}

TEST_F(EmfTest, ShortPenRecordMakesNoPen) {
    // A pen record cut before its colour: the play fails and leaves no pen behind (the
    // fixture counts the objects).
    HDC mdc = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    const Point tri[] = {{1, 1}, {20, 3}, {5, 15}};
    Polygon(mdc, tri, 3);   // something drawn, so that the records play
    HPEN p = CreatePen(PS_SOLID, 1, 0);
    SelectObject(mdc, p);
    SelectObject(mdc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> b = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    bool cut = false;
    for (const RecordView& r : EmfRecords(b)) {
        // The full record is 28 bytes: type, size, slot and style of 4 each, a width of 8 and a
        // colour of 4. Keeping 20 drops the second half of the width and the colour.
        if (r.type != 38 || r.size != 28) continue;   // the pen record
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(r.at + 20), b.begin() + static_cast<std::ptrdiff_t>(r.at + 28));
        b[r.at + 4] = 20;
        // The header's total must shrink by the same 8 bytes, or the bits would be refused as a
        // whole and the short record would never be played.
        const uint32_t total = Le32(b, 48) - 8;
        for (int k = 0; k < 4; ++k) b[48 + k] = static_cast<uint8_t>(total >> (8 * k));
        cut = true;
        // The offsets of later records are stale once bytes have been erased, so the loop must end
        // here.
        break;
    }
    ASSERT_TRUE(cut);
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<uint32_t>(b.size()), b.data());
    ASSERT_NE(h, 0u);
    Canvas c(30, 30, 32);
    Rect r{0, 0, 30, 30};
    EXPECT_FALSE(PlayEnhMetaFile(c.dc, h, &r));
    DeleteEnhMetaFile(h);
}

} // namespace

namespace {

// A restore by absolute index is recorded relative to the depth at that point, the only form
// players and converters take.
TEST_F(EmfTest, RestoreByIndexIsRecordedRelative) {
    Rect frame = PixelFrame(kW, kH);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0restore\0");
    ASSERT_NE(mdc, 0u);
    ASSERT_EQ(SaveDC(mdc), 1);
    ASSERT_EQ(SaveDC(mdc), 2);
    // Index 1 names the state of the first save. With two saves open, both are undone, which is -2
    // relative to the current depth.
    ASSERT_TRUE(RestoreDC(mdc, 1));
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> b = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    int restores = 0;
    for (const RecordView& r : EmfRecords(b))
        if (r.type == 34) {
            EXPECT_EQ(int32_t(Le32(b, r.at + 8)), -2);
            ++restores;
        }
    // The count makes the test fail if no restore was recorded at all, when the check in the loop
    // would not run.
    EXPECT_EQ(restores, 1);

    // The same rule for the older format: its records have a 6-byte head and 16-bit parameters,
    // and one open save restored by index 1 becomes -1.
    HDC wdc = CreateMetaFileA(nullptr);
    ASSERT_EQ(SaveDC(wdc), 1);
    ASSERT_TRUE(RestoreDC(wdc, 1));
    HMETAFILE wmf = CloseMetaFile(wdc);
    std::vector<uint8_t> w = WmfBytes(wmf);
    DeleteMetaFile(wmf);
    restores = 0;
    for (const RecordView& r : WmfRecords(w))
        if (r.type == 0x0127) {
            EXPECT_EQ(int16_t(Le16(w, r.at + 6)), -1);
            ++restores;
        }
    EXPECT_EQ(restores, 1);
}

} // namespace
