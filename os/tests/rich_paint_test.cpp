// The rich edit paints its character formats: a run's colour, size, weight, slant, underline,
// strike-out and face show in its own pixels and leave the text around it as it was.
#include "dialog_support.h"

#include <algorithm>
#include <vector>

using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

struct Ink {
    int32_t count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    std::vector<uint32_t> colours;   // distinct ink colours
    std::vector<int32_t> rows;       // ink per row
    std::vector<uint32_t> pixels;
};

struct RichPaint : DialogFixture {
    static constexpr int32_t kW = 320, kH = 80;
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterClass("VxRichParent", &DefWindowProc);
        parent_ = CreateWindowEx(0, "VxRichParent", "", WS_POPUP, 0, 0, 400, 200, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        DialogFixture::TearDown();
    }
    HWND Make(const char* text) {
        return CreateWindowEx(0, kRichEdit, text, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, kW, kH, parent_, 5, 0,
                              nullptr);
    }
    // The ink of columns [x0, x1): every pixel that is not the field's background.
    Ink Paint(HWND e, int32_t x0 = 0, int32_t x1 = kW) {
        os::gdi::HDC dc = os::gdi::GetDC(e);
        SendMessage(e, WM_PRINTCLIENT, dc, 0);
        Ink ink;
        ink.rows.assign(kH, 0);
        const uint32_t paper = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                uint32_t p = os::gdi::GetPixel(dc, x, y) & 0xFFFFFF;
                ink.pixels.push_back(p);
                if (x < x0 || x >= x1 || p == paper || x == 0 || y == 0 || x == kW - 1 || y == kH - 1) continue;
                ++ink.count, ++ink.rows[y];
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
                if (std::find(ink.colours.begin(), ink.colours.end(), p) == ink.colours.end()) ink.colours.push_back(p);
            }
        }
        os::gdi::ReleaseDC(e, dc);
        return ink;
    }
    void Format(HWND e, int32_t from, int32_t to, const CharFormat& f) {
        SendMessage(e, EM_SETSEL, uintptr_t(from), intptr_t(to));
        SendMessage(e, EM_SETCHARFORMAT, SCF_SELECTION, intptr_t(&f));
        SendMessage(e, EM_SETSEL, 0, 0);
    }
    HWND parent_ = 0;
};

CharFormat Effect(uint32_t mask, uint32_t effects) {
    CharFormat f;
    f.mask = mask, f.effects = effects;
    return f;
}

TEST_F(RichPaint, ColourOfARunShowsOnlyInThatRun) {
    HWND e = Make("Plain red plain");
    Ink plain = Paint(e);
    ASSERT_GT(plain.count, 50);
    for (uint32_t c : plain.colours) EXPECT_EQ(c & 0x0000FF, (c >> 16) & 0xFF) << std::hex << c;   // grey ink only
    CharFormat red = Effect(CFM_COLOR, 0);
    red.colour = 0x0000FF;   // COLORREF red
    Format(e, 6, 9, red);
    Ink coloured = Paint(e);
    bool anyRed = false;
    int32_t redLeft = kW, redRight = -1;
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            uint32_t p = coloured.pixels[size_t(y * kW + x)];
            if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && ((p >> 16) & 0xFF) < 0x40) {
                anyRed = true;
                redLeft = std::min(redLeft, x), redRight = std::max(redRight, x);
            }
        }
    }
    ASSERT_TRUE(anyRed);
    // Only the middle word: the first and last words keep their pixels.
    EXPECT_GT(redLeft, plain.left + 10);
    EXPECT_LT(redRight, plain.right - 10);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < redLeft - 2; ++x)
            ASSERT_EQ(coloured.pixels[size_t(y * kW + x)], plain.pixels[size_t(y * kW + x)]) << x << "," << y;
    DestroyWindow(e);
}

TEST_F(RichPaint, SizeBoldItalicUnderlineStrikeOutAndFaceChangeTheInk) {
    HWND e = Make("Hxmb");
    const uint32_t paper = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    Ink plain = Paint(e);
    ASSERT_GT(plain.count, 20);
    const int32_t plainHeight = plain.bottom - plain.top, plainWidth = plain.right - plain.left;
    // The widest row of ink: an underline or strike-out is a row across the whole run.
    auto widest = [](const Ink& k) { return *std::max_element(k.rows.begin(), k.rows.end()); };
    auto widestRow = [](const Ink& k) { return int32_t(std::max_element(k.rows.begin(), k.rows.end()) - k.rows.begin()); };

    struct Case {
        const char* name;
        CharFormat format;
    };
    CharFormat big = Effect(CFM_SIZE, 0);
    big.height = 480;   // 24 pt
    CharFormat serif = Effect(CFM_FACE, 0);
    serif.face = "DejaVu Serif";
    const Case cases[] = {
        {"size", big},
        {"bold", Effect(CFM_BOLD, CFE_BOLD)},
        {"italic", Effect(CFM_ITALIC, CFE_ITALIC)},
        {"underline", Effect(CFM_UNDERLINE, CFE_UNDERLINE)},
        {"strikeout", Effect(CFM_STRIKEOUT, CFE_STRIKEOUT)},
        {"face", serif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessage(e, WM_SETTEXT, 0, intptr_t("Hxmb"));   // drops the runs
        EXPECT_EQ(Paint(e).pixels, plain.pixels);
        Format(e, 0, 4, c.format);
        Ink k = Paint(e);
        EXPECT_NE(k.pixels, plain.pixels);
        const std::string n = c.name;
        if (n == "size") {
            EXPECT_GT(k.bottom - k.top, plainHeight * 3 / 2);
            EXPECT_GT(k.right - k.left, plainWidth * 3 / 2);
        } else if (n == "bold") {
            EXPECT_GT(k.count, plain.count * 6 / 5);
        } else if (n == "italic") {
            // slanted: the top of the H leans right of its foot
            int32_t topLeft = kW, footLeft = kW;
            for (int32_t x = 0; x < kW; ++x) {
                if (k.pixels[size_t(k.top * kW + x)] != paper && x > 0) topLeft = std::min(topLeft, x);
                if (k.pixels[size_t(k.bottom * kW + x)] != paper && x > 0) footLeft = std::min(footLeft, x);
            }
            EXPECT_GT(topLeft, footLeft);
        } else if (n == "underline" || n == "strikeout") {
            EXPECT_GE(widest(k), plainWidth - 2);
            EXPECT_LT(widest(plain), plainWidth - 2);
            if (n == "underline") {
                EXPECT_GE(widestRow(k), plain.bottom - 1);
            } else {
                EXPECT_LT(widestRow(k), plain.bottom - 1);
                EXPECT_GT(widestRow(k), plain.top + 1);
            }
        }
    }
    DestroyWindow(e);
}

// A size past the largest a rich edit takes paints as the largest: a height in twips whose
// pixels would overflow is no fault.
TEST_F(RichPaint, SizesPastTheLargestPaintAsTheLargest) {
    HWND e = Make("Hx");
    CharFormat largest = Effect(CFM_SIZE, 0), past = Effect(CFM_SIZE, 0);
    largest.height = 1638 * 20;
    past.height = 0x7FFFFFF0;
    Format(e, 0, 2, largest);
    const Ink a = Paint(e);
    SendMessage(e, WM_SETTEXT, 0, intptr_t("Hx"));
    Format(e, 0, 2, past);
    EXPECT_EQ(Paint(e).pixels, a.pixels);
}

TEST_F(RichPaint, RunsOfTwoSizesShareABaseline) {
    HWND e = Make("xX");
    CharFormat big = Effect(CFM_SIZE, 0);
    big.height = 600;
    Format(e, 1, 2, big);
    const int32_t split = 1 + [&] {
        // the small x ends where the big X starts: find the first column gap after x
        Ink k = Paint(e);
        int32_t x = k.left;
        auto column = [&](int32_t cx) {
            for (int32_t y = 1; y < kH - 1; ++y)
                if (k.pixels[size_t(y * kW + cx)] != (GetSysColor(COLOR_WINDOW) & 0xFFFFFF)) return true;
            return false;
        };
        while (x < kW && column(x)) ++x;
        return x;
    }();
    Ink small = Paint(e, 0, split), large = Paint(e, split, kW);
    ASSERT_GT(small.count, 0);
    ASSERT_GT(large.count, 0);
    EXPECT_NEAR(small.bottom, large.bottom, 1);   // both stand on the line
    EXPECT_LT(large.top, small.top - 5);
    DestroyWindow(e);
}


// Asked for it, the rich edit tells its parent the size its text needs: wider and taller for
// more and longer lines, and larger for a larger default size; and it paints on the
// background it was given.
TEST_F(RichPaint, ItTellsTheSizeItsTextNeedsAndPaintsItsBackground) {
    static std::vector<Rect> told;
    told.clear();
    RegisterClass("VxRichAsker", [](HWND h, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m == WM_NOTIFY && reinterpret_cast<const NmHdr*>(lp)->code == EN_REQUESTRESIZE)
            told.push_back(reinterpret_cast<const ReqResize*>(lp)->rc);
        return DefWindowProc(h, m, wp, lp);
    });
    HWND asker = CreateWindowEx(0, "VxRichAsker", "", WS_POPUP, 0, 0, 400, 200, 0, 0, 0, nullptr);
    HWND e = CreateWindowEx(0, kRichEdit, "abc", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, kW, kH, asker, 5, 0, nullptr);
    SendMessage(e, EM_REQUESTRESIZE, 0, 0);
    EXPECT_TRUE(told.empty()) << "not without the event mask";
    SendMessage(e, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    SendMessage(e, EM_REQUESTRESIZE, 0, 0);
    ASSERT_EQ(told.size(), 1u);
    const Rect one = told.back();
    SendMessage(e, WM_SETTEXT, 0, intptr_t("abc and a longer first line\nsecond"));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_GT(told.back().right, one.right);
    EXPECT_GT(told.back().bottom, one.bottom + 5);
    CharFormat big;
    big.mask = CFM_SIZE, big.height = 480;
    SendMessage(e, EM_SETCHARFORMAT, SCF_DEFAULT, intptr_t(&big));
    SendMessage(e, EM_REQUESTRESIZE, 0, 0);
    EXPECT_GT(told.back().bottom, told[1].bottom);
    SendMessage(e, EM_SETBKGNDCOLOR, 0, intptr_t(0x203040));
    os::gdi::HDC dc = os::gdi::GetDC(e);
    SendMessage(e, WM_PRINTCLIENT, dc, 0);
    EXPECT_EQ(os::gdi::GetPixel(dc, kW - 3, kH - 3) & 0xFFFFFF, 0x203040u);
    os::gdi::ReleaseDC(e, dc);
    DestroyWindow(asker);
}

} // namespace
