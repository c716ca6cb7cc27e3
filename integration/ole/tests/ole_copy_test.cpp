// The view's Copy through the OLE library: a G4 document window's renderings reach the
// clipboard in a transfer object, and after the flush the embedded storage opens in
// olefile with the document class and the native document as "CONTENTS".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/metafile.h"
#include "os/ole.h"
#include "viw_fixture.h"
#include "vx/sdf.h"
#include "vx/sel.h"
#include "vx/csu.h"
#include "vx/stubs.h"
#include "vx/isl.h"
#include "vx/sel_os.h"
#include "os/gdi.h"

namespace {

using namespace viwtest;
namespace cb = os::clipboard;

// A file that cannot be opened gives an empty string rather than an error, so callers have to
// check for that.
std::string Slurp(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class OleCopy : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // The skip leaves SetUp but not the fixture: TearDown still runs, and has to cope with an
        // engine that was not started.
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The engine lets go of its objects before the OLE layer and the clipboard beneath it are
        // reset; the window fixture, which set up first, goes last.
        OLE_Uninitialize();
        os::ole::ResetAll();
        cb::ResetAll();
        ViewWindowTest::TearDown();
    }
};

TEST_F(OleCopy, CopyPutsTheWindowsRenderingsOnTheClipboard) {
    OBJ_Object* docwin = Show(ThreePages(dir_, "copy"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const auto hwnd = win::HWND(WindowOf(docwin));
    // The text after << is built only when the assertion fails, so the lambda with the library's
    // path and the journal costs a passing run nothing.
    ASSERT_EQ(OLE_Initialize(0, "", 0), 1) << [] {
        std::string s = std::string(SEL_GetSystemPath()) + " lib " + std::to_string(SEL_IMH_GetLibraryInstance(19, nullptr)) + "\n";
        for (const auto& e : os::journal::Entries()) s += e.kind + ": " + e.text + "\n";
        return s;
    }();
    ASSERT_EQ(CSU_DoCommand(1082, 0, docwin, page, 0, 0), 0);

    // A window of its own opens the clipboard, so the formats are read as another program would
    // read them.
    win::HWND reader = win::CreateWindow("VxTestFrame", "reader", 0, 0, win::Rect{0, 0, 10, 10}, false);
    ASSERT_TRUE(cb::OpenClipboard(reader));
    std::vector<uint32_t> listed;
    // Enumeration starts from 0, each call returns the format after the one passed in, and 0 again
    // marks the end.
    for (uint32_t f = cb::EnumClipboardFormats(0); f; f = cb::EnumClipboardFormats(f)) listed.push_back(f);
    const uint32_t embed = cb::RegisterClipboardFormat("Embed Source");
    const uint32_t descriptor = cb::RegisterClipboardFormat("Object Descriptor");
    // At least four, so that the indexing below is valid; further formats behind them are allowed.
    // The order matters, since readers commonly take the first format they understand.
    ASSERT_GE(listed.size(), 4u);
    EXPECT_EQ(listed[0], embed);
    EXPECT_EQ(listed[1], descriptor);
    EXPECT_EQ(listed[2], cb::CF_BITMAP);
    EXPECT_EQ(listed[3], cb::CF_METAFILEPICT);
    EXPECT_EQ(win::GetProp(hwnd, "CVexilorDoc::Data"), 0) << "the copy's temporary object leaves no property";
    EXPECT_EQ(win::GetProp(hwnd, "CVexilorDoc::ContainerApp"), 0);

    // The bitmap is the window's client area.
    os::bitmap::BitmapObject info;
    ASSERT_TRUE(os::bitmap::GetObject(cb::GetClipboardData(cb::CF_BITMAP), &info));
    win::Rect client;
    win::GetClientRect(hwnd, &client);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    EXPECT_EQ(info.width, client.right);
    EXPECT_EQ(info.height, client.bottom);

    // The descriptor: its size, the class, the extent in HIMETRIC.
    const uint8_t* p = nullptr;
    size_t n = 0;
    ASSERT_TRUE(os::gmem::Read(cb::GetClipboardData(descriptor), &p, &n));
    ASSERT_GE(n, 52u);
    // Captures p by reference: once p points at the metafile picture further down, the same lambda
    // reads that block. The top byte is widened before the shift, as a byte of 0x80 or more would
    // otherwise run into the sign bit of an int.
    auto u32 = [&](size_t at) { return uint32_t(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24); };
    EXPECT_EQ(u32(0), n);
    // The first group of the document's class id, the same one olefile prints below.
    EXPECT_EQ(u32(4), 0xB35B5100u);
    win::Rect r;
    win::GetWindowRect(hwnd, &r);
    os::bitmap::HDC screen = os::bitmap::GetDC(0);
    const int dpi = os::bitmap::GetDeviceCaps(screen, 88);
    os::bitmap::ReleaseDC(0, screen);
    // HIMETRIC has 2540 units to the inch. At 96 dpi a window 800 pixels wide gives 800 * 2540 /
    // 96 = 21166, cut off and not rounded. The descriptor measures the whole window, the metafile
    // picture only its client area.
    EXPECT_EQ(int32_t(u32(24)), int32_t(int64_t(r.right - r.left) * 2540 / dpi));
    EXPECT_EQ(int32_t(u32(28)), int32_t(int64_t(r.bottom - r.top) * 2540 / dpi));

    // The metafile picture: anisotropic, the client area in HIMETRIC, bits that make a metafile.
    ASSERT_TRUE(os::gmem::Read(cb::GetClipboardData(cb::CF_METAFILEPICT), &p, &n));
    ASSERT_EQ(n, cb::kMetafilePictSize);
    EXPECT_EQ(u32(0), 8u);
    EXPECT_EQ(int32_t(u32(4)), int32_t(int64_t(client.right) * 2540 / dpi));
    EXPECT_EQ(int32_t(u32(8)), int32_t(int64_t(client.bottom) * 2540 / dpi));
    const uint8_t* bits = nullptr;
    size_t bitCount = 0;
    // The fourth field is itself a memory handle, so the metafile's bits take a second read.
    ASSERT_TRUE(os::gmem::Read(u32(12), &bits, &bitCount));
    const os::metafile::HMETAFILE mf = os::metafile::SetMetaFileBitsEx(uint32_t(bitCount), bits);
    EXPECT_NE(mf, 0u);
    os::metafile::DeleteMetaFile(mf);
    // Closed before the flush, which has to get at the clipboard itself.
    cb::CloseClipboard();

    // Flushed, the storage becomes a block of compound-file bytes.
    ASSERT_EQ(os::ole::OleFlushClipboard(), os::com::S_OK);
    ASSERT_TRUE(cb::OpenClipboard(reader));
    ASSERT_TRUE(os::gmem::Read(cb::GetClipboardData(embed), &p, &n));
    const std::string stg = dir_ + "/embed.stg";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // another program opens it.
    std::ofstream(stg, std::ios::binary).write(reinterpret_cast<const char*>(p), std::streamsize(n));
    cb::CloseClipboard();
    char native[4096] = {};
    // Writes the native document to a file and returns its name in the buffer. The test reads it
    // and removes it; the bytes are what the embedded storage must contain.
    ASSERT_EQ(SDF_OleWriteFile(VXHANDLE(hwnd), native), 0);
    const std::string want = Slurp(native);
    std::remove(native);
    ASSERT_FALSE(want.empty());
    std::ofstream(dir_ + "/want.bin", std::ios::binary) << want;
    std::string out;
    // Python's error output is folded into out, so a missing olefile module shows as text in the
    // failed comparison. The paths stand in single quotes and therefore must not contain one.
    if (FILE* f = popen(("/usr/bin/python3 -c \"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                         "print(o.root.clsid)\nprint(o.openstream('CONTENTS').read()==open(sys.argv[2],'rb').read())\" '" +
                         stg + "' '" + dir_ + "/want.bin' 2>&1")
                            .c_str(),
                        "r")) {
        char buf[512];
        size_t k;
        while ((k = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
        pclose(f);
    }
    EXPECT_EQ(out, "B35B5100-2901-101B-A25F-04021C007002\nTrue\n");
    out.clear();
    // A second, independent reader of the same file. A missing gsf also ends here, as a nonzero
    // status from the shell.
    if (FILE* f = popen(("gsf list '" + stg + "' 2>&1").c_str(), "r")) {
        char buf[512];
        size_t k;
        while ((k = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
        EXPECT_EQ(pclose(f), 0) << out;
    }
    EXPECT_NE(out.find("CONTENTS"), std::string::npos) << out;
    win::DestroyWindow(reader);
}

TEST_F(OleCopy, FullResolutionCopyDrawsThePageAtItsRastersResolution) {
    OBJ_Object* docwin = Show(ThreePages(dir_, "full"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const auto hwnd = win::HWND(WindowOf(docwin));
    ASSERT_EQ(OLE_Initialize(0, "", 0), 1);
    auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(dsp, nullptr);
    // Taken as copies, because dsp points at the view's live parameters and the copy may change
    // them while it draws. They are compared exactly: the old values must be put back, not worked
    // out again.
    const double scale = dsp->scale;
    const int32_t shownWidth = dsp->displayWidth;
    ASSERT_EQ(OLE_VADDocumentToClipboard(VXHANDLE(hwnd), 0), 0);
    // The view is as it was.
    EXPECT_EQ(dsp->scale, scale);
    EXPECT_EQ(dsp->displayWidth, shownWidth);

    win::HWND reader = win::CreateWindow("VxTestFrame", "reader", 0, 0, win::Rect{0, 0, 10, 10}, false);
    ASSERT_TRUE(cb::OpenClipboard(reader));
    std::vector<uint32_t> listed;
    for (uint32_t f = cb::EnumClipboardFormats(0); f; f = cb::EnumClipboardFormats(f)) listed.push_back(f);
    // The whole list this time: unlike the Copy command, this call offers no embedded object and
    // no descriptor.
    EXPECT_EQ(listed, (std::vector<uint32_t>{cb::CF_BITMAP, cb::CF_METAFILEPICT}));

    // 1200 x 900 pixels at 200 dpi: the page at its own resolution, whatever the window shows.
    const auto bitmap = os::bitmap::HBITMAP(cb::GetClipboardData(cb::CF_BITMAP));
    os::bitmap::BitmapObject info;
    ASSERT_TRUE(os::bitmap::GetObject(bitmap, &info));
    EXPECT_NEAR(info.width, 1200, 1);
    EXPECT_NEAR(info.height, 900, 1);
    os::bitmap::HDC screen = os::bitmap::GetDC(0);
    os::bitmap::HDC mem = os::bitmap::CreateCompatibleDC(screen);
    os::bitmap::ReleaseDC(0, screen);
    // Pixels are read through a memory context. The bitmap belongs to the clipboard, so it is only
    // selected out again at the end and not deleted.
    os::Handle old = os::bitmap::SelectObject(mem, bitmap);
    // The bar of the first page (rows 60 to 90, columns 50 to 1100) in black on white.
    EXPECT_EQ(os::gdi::GetPixel(mem, 600, 75) & 0xFFFFFF, 0u);
    EXPECT_EQ(os::gdi::GetPixel(mem, 30, 75) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(os::gdi::GetPixel(mem, 600, 300) & 0xFFFFFF, 0xFFFFFFu);
    int right = -1, left = -1, top = -1;
    // One pass finds both ends of the bar: right moves on with each black pixel, left keeps the
    // first. If none is black both stay -1 and fail the checks below.
    for (int x = 0; x < info.width; ++x)
        if ((os::gdi::GetPixel(mem, x, 75) & 0xFFFFFF) == 0) right = x, left = left < 0 ? x : left;
    for (int y = 0; y < 200 && top < 0; ++y)
        if ((os::gdi::GetPixel(mem, 600, y) & 0xFFFFFF) == 0) top = y;
    // The fitted scale keeps a few pixels' margin (within one per cent of the raster's own).
    EXPECT_NEAR(left, 50, 5);
    // 11 is one per cent of 1100: an error of scale grows with the distance from the left edge, so
    // the far end gets the wider tolerance.
    EXPECT_NEAR(right, 1100, 11);
    EXPECT_NEAR(top, 60, 5);
    os::bitmap::SelectObject(mem, old);
    os::bitmap::DeleteDC(mem);

    // The metafile picture's extent is the output in HIMETRIC at 200 dpi.
    const uint8_t* p = nullptr;
    size_t n = 0;
    ASSERT_TRUE(os::gmem::Read(cb::GetClipboardData(cb::CF_METAFILEPICT), &p, &n));
    ASSERT_EQ(n, cb::kMetafilePictSize);
    auto u32 = [&](size_t at) { return uint32_t(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24); };
    EXPECT_EQ(u32(0), 8u);
    // 1200 pixels at 200 dpi are 6 inches, or 15240 units, and 900 are 11430. One pixel is 12.7
    // units, so 13 allows about one pixel of difference.
    EXPECT_NEAR(int32_t(u32(4)), 1200 * 2540 / 200, 13);
    EXPECT_NEAR(int32_t(u32(8)), 900 * 2540 / 200, 13);
    cb::CloseClipboard();
    win::DestroyWindow(reader);
}

} // namespace
