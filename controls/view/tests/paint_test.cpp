// Painting: the bound view draws what the engine draws on a bare document window, and a
// page goes to the solid modeller only with both solid-model format bits.
#include <algorithm>
#include <vector>

#include "os/gdi.h"
#include "os/print.h"
#include "os/printer.h"
#include "vx/sel_os.h"
#include "os/window.h"
#include "view_fixture.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

namespace viewtest {

namespace {

namespace win = os::window;

// The tests bind a one-page document to a view hosted in a frame window, make it draw through
// WM_PAINT or Draw, and then check pixels or engine properties. Show builds document, view and
// control window, and stores the client size in width_ and height_, which the pixel tests need
// because Surface returns only the bytes. Tests that replace the engine's acisPreProcess entry
// collect its calls in g_acis, which SetUp empties. TearDown takes the pieces apart in the reverse
// direction, view before container before frame.
std::vector<int32_t> g_acis;
// Keeps only the operation code, since the tests ask just whether the modeller was called and with
// which operation first. It answers -1 each time.
int32_t RecordAcis(int32_t operation, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    g_acis.push_back(operation);
    return -1;
}

// Copies the window's pixels, four bytes each, row after row. The device context goes back before
// the return, so the caller owns nothing but the vector. A failed read is reported here without
// stopping the test, so callers assert that the result is not empty.
std::vector<uint8_t> Surface(win::HWND w) {
    os::gdi::HDC dc = os::gdi::GetDC(w);
    std::vector<uint8_t> bits;
    int32_t width = 0, height = 0;
    uint32_t depth = 0;
    EXPECT_TRUE(os::gdi::GetSurfaceBits(dc, &bits, &width, &height, &depth));
    os::gdi::ReleaseDC(w, dc);
    return bits;
}

class PaintTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        win::RegisterClass("ViewTestFrame", nullptr);
        frame_ = win::CreateWindow("ViewTestFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        container_ = new os::activex::Container(frame_);
        g_acis.clear();
    }
    // The view is unbound while doc_ still holds the document, and view_ is dropped before its
    // container and frame go. view_ is tested because a test that never reached Show has none. The
    // messages are pumped after the frame is destroyed, so none wait for the next test.
    void TearDown() override {
        if (view_) view_->BindToDocumentControl(nullptr);
        view_ = {};
        delete container_;
        win::DestroyWindow(frame_);
        win::PumpMessages();
        COM_SetFrameWnd(0);
        doc_ = {};
        ViewTest::TearDown();
    }
    // Hosts a view in the container, then binds the document to it. The checks are EXPECT and not
    // ASSERT because a fatal assertion cannot be used in a function that returns a value.
    win::HWND Show(const std::string& file) {
        doc_ = Document(file);
        view_ = MakeView();
        EXPECT_GE(container_->Add(view_.get(), win::Rect{0, 0, kWidth, kHeight}), 0);
        win::HWND w = Control(view_)->ControlWindow();
        EXPECT_NE(w, 0u);
        EXPECT_EQ(view_->BindToDocumentControl(Dispatch(doc_)), S_OK);
        // The size is read back from the control window instead of being taken as 320 by 240,
        // because the pixel offsets in the tests are computed from it. The engine's document
        // window is then given the same size.
        win::Rect r{};
        win::GetClientRect(w, &r);
        width_ = r.right, height_ = r.bottom;
        VIW_ChangeDocwinSize(Control(view_)->Docwin(), width_, height_);
        return w;
    }
    static constexpr int32_t kWidth = 320, kHeight = 240;
    int32_t width_ = 0, height_ = 0;  // the control window's client area
    win::HWND frame_ = 0;
    os::activex::Container* container_ = nullptr;
    Ptr<quoreldoc::IQuorelDoc> doc_;
    Ptr<IQuorelView> view_;
};

} // namespace

TEST_F(PaintTest, TheViewDrawsWhatABareDocumentWindowDraws) {
    win::HWND w = Show(Tiff("page", 1));
    win::SendMessage(w, win::WM_PAINT, 0, 0);
    EXPECT_TRUE(Control(view_)->WindowPrepared());
    // the first paint sets the ranges of the bars the page's view shows
    OBJ_Object* shown = Object(Active(view_));
    for (int bar : {win::SB_HORZ, win::SB_VERT}) {
        // Both ends start at -1, a value neither expectation accepts, so a call that succeeds
        // without writing them still fails the test.
        int32_t lo = -1, hi = -1;
        ASSERT_TRUE(win::GetScrollRange(w, bar, &lo, &hi));
        // Property 12 answers for the horizontal bar and 13 for the vertical one. A bar that is on
        // has the range 0 to 10000, one that is off has 0 to 0.
        const bool on = ISL_GetViewProperty(Control(view_)->Docwin(), shown, bar == win::SB_HORZ ? 12 : 13) == 1;
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, on ? 10000 : 0) << bar;
    }
    const std::vector<uint8_t> viewed = Surface(w);

    // the same page on a bare window of the same size
    win::HWND bare = win::CreateWindowEx(0, "ViewTestFrame", "bare", win::WS_POPUP | win::WS_VISIBLE, 0, 0, width_,
                                         height_, 0, 0, 0, nullptr);
    OBJ_Object* docwin = nullptr;
    ASSERT_EQ(VIW_CreateDocwin(VXHANDLE(bare), &docwin), 0);
    OBJ_Object* page = Object(FirstPage(doc_));
    OBJ_AddReferenceTrace(OBJ_GetRootTrace(page, __FILE__, __LINE__), __FILE__, __LINE__);
    ASSERT_EQ(VIW_BindDocToDocwin(docwin, page), 0);
    VIW_CreateBmap(docwin, 1);
    // The sizes must agree before painting: the comparison below is byte by byte, so another width
    // would shift each row after the first.
    VIW_ChangeDocwinSize(docwin, width_, height_);
    COM_GUI gui{};
    gui.dc = VXHANDLE(os::gdi::GetDC(bare));
    gui.hwnd = VXHANDLE(bare);
    VIW_PaintWindow(docwin, &gui);
    os::gdi::ReleaseDC(bare, os::gdi::HDC(gui.dc));
    const std::vector<uint8_t> direct = Surface(bare);
    ASSERT_FALSE(viewed.empty());
    ASSERT_EQ(viewed.size(), direct.size());
    // first starts past the end so that the first mismatch lowers it. Dividing by 4 turns a byte
    // offset into a pixel number: byte 5124 is pixel 1281, which at a width of 320 is row 4,
    // column 1.
    size_t diff = 0, first = viewed.size();
    for (size_t i = 0; i < viewed.size(); ++i)
        if (viewed[i] != direct[i]) ++diff, first = std::min(first, i);
    EXPECT_EQ(diff, 0u) << "first at pixel " << first / 4 << " of width " << width_;
    // not all white: the page was drawn
    size_t white = 0;
    for (uint8_t b : viewed) white += b == 0xFF;
    EXPECT_LT(white, viewed.size());
    // The engine's record of the window and the document window are removed while the window
    // handle is still valid.
    COM_UnregisterHWnd(VXHANDLE(bare));
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
    win::DestroyWindow(bare);
}

TEST_F(PaintTest, AnUnboundViewFillsWhite) {
    win::HWND w = Show(Tiff("page", 1));
    // Show has already bound the page, so this covers a view that loses its document, not one that
    // never had any.
    ASSERT_EQ(view_->BindToDocumentControl(nullptr), S_OK);
    win::SendMessage(w, win::WM_PAINT, 0, 0);
    const std::vector<uint8_t> s = Surface(w);
    ASSERT_FALSE(s.empty());
    // The fourth byte of each pixel is skipped, as only the three colour bytes have to be white.
    for (size_t i = 0; i < s.size(); ++i)
        if (i % 4 != 3) ASSERT_EQ(s[i], 0xFF) << i;
}

TEST_F(PaintTest, OnlyBothSolidModelBitsReachTheModeller) {
    // The recorder goes in before Show, so a modeller call made while binding would be caught as
    // well.
    Engine().acisPreProcess = RecordAcis;
    win::HWND w = Show(Tiff("page", 1));
    OBJ_Object* page = Object(Active(view_));
    const auto format = uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT));
    for (uint32_t bits : {0x4000000u, 0x800000u}) {
        // Each pass starts from the saved format, so the bits do not add up from one pass to the
        // next. With either bit alone the modeller stays uncalled and the engine draws.
        ISL_SetProperty(page, DOC_PROP_FORMAT, VXLPARAM(format | bits));
        win::SendMessage(w, win::WM_PAINT, 0, 0);
        EXPECT_TRUE(g_acis.empty());
        EXPECT_TRUE(Control(view_)->EngineDraws());
    }
    // 0x4800000 is 0x4000000 and 0x800000 together. Now the paint must reach the modeller, with
    // operation 1 first, and EngineDraws turns false.
    ISL_SetProperty(page, DOC_PROP_FORMAT, VXLPARAM(format | 0x4800000u));
    win::SendMessage(w, win::WM_PAINT, 0, 0);
    ASSERT_FALSE(g_acis.empty());
    EXPECT_EQ(g_acis[0], 1);
    EXPECT_FALSE(Control(view_)->EngineDraws());
    ISL_SetProperty(page, DOC_PROP_FORMAT, VXLPARAM(format));
}

} // namespace viewtest

namespace viewtest {

TEST_F(PaintTest, TheColourSetIsThePagesMapAsRedGreenBlue) {
    Show(Tiff("page", 1));
    OBJ_Object* page = Object(Active(view_));
    const auto* map = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(Control(view_)->Docwin(), page, DOC_VIEW_PALETTE));
    ASSERT_NE(map, nullptr);
    auto* set = static_cast<uint8_t*>(Control(view_)->ColourSet());
    ASSERT_NE(set, nullptr);
    // The block is laid out like a Windows LOGPALETTE: a two-byte version, low byte first, so
    // 0x300 is stored as 00 03, then a two-byte count, then four bytes per colour.
    EXPECT_EQ(set[0] | set[1] << 8, 0x300);
    const int32_t n = set[2] | set[3] << 8;
    ASSERT_EQ(n, 2); // a bilevel page
    // The colours start at byte 4 and each ends in its flags byte, so the two flags of a bilevel
    // page are at bytes 7 and 11.
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(set[7 + 4 * i], 0); // flags
    // The caller owns the returned block and frees it with RMM_Free. Without a document there is
    // no block, and the result is null.
    RMM_Free(set);
    ASSERT_EQ(view_->BindToDocumentControl(nullptr), S_OK);
    EXPECT_EQ(Control(view_)->ColourSet(), nullptr);
}

} // namespace viewtest

namespace viewtest {

TEST_F(PaintTest, APrinterContextOnlyResizesTheDocumentWindow) {
    os::printer::Printer p;
    p.name = "ViewTestPrinter";
    os::printer::Set({p});
    Show(Tiff("page", 1));
    OBJ_Object* page = Object(Active(view_));
    const auto* d = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(Control(view_)->Docwin(), page, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(d, nullptr);
    // The width is copied out as a number, and the parameters are fetched again after Draw, so the
    // comparison does not depend on what the first pointer shows by then.
    const int32_t before = d->displayWidth;
    os::gdi::HDC dc = os::print::CreateDCA("", "ViewTestPrinter", "", nullptr, 0);
    ASSERT_NE(dc, 0u);
    // Makes sure the context really is a printer's, otherwise the test would pass through the
    // screen path unnoticed.
    ASSERT_EQ(os::gdi::GetDeviceCaps(dc, os::gdi::TECHNOLOGY), os::print::DT_RASPRINTER);
    Engine().acisPreProcess = RecordAcis;
    // The rectangle differs from the current width, so the new 500 by 400 proves that Draw resized
    // the document window. The empty g_acis then shows that the modeller was not called.
    Control(view_)->Draw(dc, win::Rect{0, 0, 500, 400});
    d = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(Control(view_)->Docwin(), page, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->displayWidth, before);
    EXPECT_EQ(d->displayWidth, 500);
    EXPECT_EQ(d->displayHeight, 400);
    EXPECT_TRUE(g_acis.empty());
    os::gdi::DeleteDC(dc);
    os::printer::Reset();
}

} // namespace viewtest

namespace viewtest {

namespace {

// The bilevel rows of a binary PBM (1 = black), empty when it does not read.
std::vector<std::vector<uint8_t>> ReadPbm(const std::string& path, int* w, int* h) {
    const std::string data = dptest::ReadFile(path);
    size_t at = 0;
    // Returns the next header word, passing over white space and over comments that run from # to
    // the end of the line. At the end of the data it returns an empty string.
    auto field = [&] {
        while (at < data.size() && (isspace(uint8_t(data[at])) || data[at] == '#')) {
            if (data[at] == '#') while (at < data.size() && data[at] != '\n') ++at;
            else ++at;
        }
        size_t start = at;
        while (at < data.size() && !isspace(uint8_t(data[at]))) ++at;
        return data.substr(start, at - start);
    };
    if (field() != "P4") return {};
    *w = std::stoi(field());
    *h = std::stoi(field());
    // Just one white-space byte parts the height from the pixels. Skipping more could swallow
    // pixel bytes that happen to look like white space.
    ++at;
    // Rows are padded to whole bytes: a width of 150 takes (150 + 7) / 8 = 19 bytes. A file
    // shorter than the header promises counts as unreadable.
    const size_t row = size_t(*w + 7) / 8;
    if (data.size() < at + row * size_t(*h)) return {};
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(*h), std::vector<uint8_t>(static_cast<size_t>(*w)));
    // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1 of the row, shifted
    // down by 5.
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) rows[y][x] = (uint8_t(data[at + y * row + x / 8]) >> (7 - x % 8)) & 1;
    return rows;
}

} // namespace

TEST_F(PaintTest, TheTurnedViewIsThePageTurnedByImageMagick) {
    win::HWND w = Show(Tiff("page", 1));
    const std::string rotated = Path("rotated.pbm");
    ASSERT_EQ(dptest::RunProgram({"convert", Path("page0.pbm"), "-rotate", "90", rotated}), 0);
    int pw = 0, ph = 0;
    const auto expected = ReadPbm(rotated, &pw, &ph);
    // The page is 200 by 150, so a quarter turn gives 150 by 200. This also stops the test when
    // ReadPbm failed and left both sizes at 0.
    ASSERT_EQ(pw, 150);
    ASSERT_EQ(ph, 200);
    ASSERT_EQ(view_->put_Rotation(0, 4), S_OK); // a quarter turn clockwise
    int32_t angle = -1;
    ASSERT_EQ(view_->get_Rotation(0, &angle), S_OK);
    // Setting and reading use different codes: 4 is put, and 1 is read back for the same quarter
    // turn.
    EXPECT_EQ(angle, 1);
    ASSERT_EQ(view_->put_ZoomLevel(0, 8), S_OK); // one image pixel per screen pixel
    ISL_SetProperty(Control(view_)->Docwin(), ISL_WINPROP_REDRAW_PENDING, 1);
    win::SendMessage(w, win::WM_PAINT, 0, 0);
    const std::vector<uint8_t> s = Surface(w);
    // the page is where the pixels are black or white, the rest is the window's ground
    int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const uint8_t* p = &s[(size_t(y) * width_ + x) * 4];
            // Three equal bytes of 0 or 255 mark a page pixel and widen the box. The box starts
            // inside out, so with no such pixel x1 stays -1 and the next assertion fails.
            if ((p[0] == 0 || p[0] == 255) && p[0] == p[1] && p[1] == p[2])
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    ASSERT_GE(x1, 0);
    // The window may cut the page off, so only the visible part is compared. With y0 = 100 in a
    // height of 240, 140 of the 200 rows are left.
    const int shownW = std::min(pw, width_ - x0), shownH = std::min(ph, height_ - y0);
    ASSERT_GT(shownW, 100);
    ASSERT_GT(shownH, 100);
    size_t wrong = 0;
    for (int y = 0; y < shownH; ++y)
        for (int x = 0; x < shownW; ++x) {
            const uint8_t v = s[(size_t(y0 + y) * width_ + (x0 + x)) * 4];
            // Black is 0 on the surface but 1 in the bitmap file, so a pixel is wrong when just
            // one of the two says black.
            wrong += (v == 0) != (expected[y][x] == 1);
        }
    EXPECT_EQ(wrong, 0u);
}

} // namespace viewtest
