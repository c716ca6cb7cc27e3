// Text decorations drawn into a 1-bit context, against small pictures of the lines.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fonts/readers/fnt_text_decoration.h"
#include "os/gdi.h"

using namespace vx::fnt;
namespace gdi = os::gdi;

namespace {

constexpr int kW = 24, kH = 20;

// The inked rows of the picture, '#' for ink.
std::map<int, std::string> Draw(uint32_t flags, int32_t weight, bool space, const void* record = nullptr) {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(kW, kH, 1, 1, nullptr);
    // The old bitmap is kept because GDI cannot delete one that is still selected; it goes back in
    // before the deletions.
    auto old = gdi::SelectObject(dc, bm);
    gdi::Rect all{0, 0, kW, kH};
    // The ground is made white first, so that a pixel value of 0, black, can only come from the
    // decoration.
    gdi::FillRect(dc, &all, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
    FontSpec spec{};
    spec.flags = flags;
    spec.weight = weight;
    DecorationOptions options{0x4001, 0, 0, nullptr};
    // Sizes that give a glyph height of 9 pixels and a line height of 4.
    TextDecoration* d = TextDecorationCreate(record, &spec, 12960, 5760, &options, nullptr);
    EXPECT_NE(d, nullptr);
    // The line runs from column 2 to column 20 at baseline 14. Both ends are inked, which gives
    // the 19 marks in the expected pictures.
    TextDecorationDraw(d, dc, space ? 1 : 0, 2, 14, 20, 14);
    TextDecorationFree(d);
    std::map<int, std::string> rows;
    for (int y = 0; y < kH; ++y) {
        std::string r;
        for (int x = 0; x < kW; ++x) r += gdi::GetPixel(dc, x, y) == 0 ? '#' : '.';
        if (r.find('#') != std::string::npos) rows[y] = r;
    }
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return rows;
}

TEST(TextDecoration, LinesOfEachKind) {
    const std::string line = "..###################...";
    const std::string dashes = "..###.###.###.###.###...";
    // The underline kinds are numbers from bit 4 upward, not separate bits. From baseline 14 the
    // single underline lies 3 rows below, the strike-through 3 above and the overline 12 above,
    // the 9 of the glyph height plus 3.
    struct Case {
        const char* what;
        uint32_t flags;
        bool space;
        std::map<int, std::string> rows;
    } cases[] = {
        {"underline", 1 << 4, false, {{17, line}}},
        {"double underline", 2 << 4, false, {{15, line}, {17, line}}},
        {"dashed underline", 3 << 4, false, {{17, dashes}}},
        {"words only, a letter", 4 << 4, false, {{17, line}}},
        {"words only, a space", 4 << 4, true, {}},
        {"strike-through", 1, false, {{11, line}}},
        {"double strike", 0x8000, false, {{11, line}, {12, line}}},
        {"overline", 0x800, false, {{2, line}}},
        {"nothing", 0, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Draw(c.flags, 400, c.space), c.rows) << c.what;
}

TEST(TextDecoration, ThicknessAndAngleSetTheOffsets) {
    FontSpec spec{};
    // Escapement is in tenths of a degree, so this is a quarter turn: the offsets that were
    // vertical for level text now lie along x, and underY becomes 0.
    spec.escapement = 900;
    TextDecoration* d = TextDecorationCreate(nullptr, &spec, 12960, 5760 * 4, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m, 3);  // (16 + 8) / 8
    EXPECT_EQ(d->underX, 12);
    EXPECT_EQ(d->underY, 0);
    EXPECT_EQ(d->strikeX, -3);
    EXPECT_EQ(d->overX, -9 - 12);
    EXPECT_FALSE(d->polygon);  // not a system font
    TextDecorationFree(d);
    // Now a record is given, and its single byte of 1 is enough to mark a system font and switch
    // to polygons.
    const uint8_t system = 1;
    d = TextDecorationCreate(&system, &spec, 12960, 5760 * 4, nullptr, nullptr);
    EXPECT_TRUE(d->polygon);
    TextDecorationFree(d);
}

} // namespace
