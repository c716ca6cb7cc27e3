// Sub-object placement and heading tabs.
#include "etxsub.h"

#include "os/gdi.h"
#include "vx/egf_shapes.h"
#include "vx/mpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace etx;

// Shared by the four recorders below and outlasts a test, so its lines stay until something clears
// it.
std::vector<std::string> g_calls;
void RecMove(OBJ_Object*, EEL_OBJECT*, int32_t dx, int32_t dy) {
    g_calls.push_back("move " + std::to_string(dx) + " " + std::to_string(dy));
}
// std::to_string prints a double with six decimals, so a factor of 0.5 is logged as "0.500000";
// the expected strings depend on that form.
void RecScaleText(OBJ_Object*, EEL_OBJECT*, const EEL_POINT*, double sx, double sy) {
    g_calls.push_back("text " + std::to_string(sx) + " " + std::to_string(sy));
}
// Logs the x factor only; a different y factor would not show in the log.
void RecScale(OBJ_Object*, EEL_OBJECT*, const EEL_POINT*, double sx, double) {
    g_calls.push_back("scale " + std::to_string(sx));
}
void RecRotate(OBJ_Object*, EEL_OBJECT*, const EEL_POINT*, int32_t a, int32_t) {
    g_calls.push_back("rotate " + std::to_string(a));
}

// Puts the recorders in place of the real services for one scope and gives the old ones back at
// its end, even when an ASSERT leaves the test early. The recorders are matched to the services by
// position: move, text scale, scale, rotate.
struct Recording {
    EtxSubServices old;
    Recording() {
        SetEtxSubServices({RecMove, RecScaleText, RecScale, RecRotate}, &old);
        g_calls.clear();
    }
    ~Recording() { SetEtxSubServices(old); }
};

TEST(EtxSub, IdentityParametersCallNothingAndResetRunsInReverse) {
    Recording rec;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    // No move, three factors of 1 and no angle: every step is left out, both ways.
    const EtxPlacement identity{0, 0, 1.0f, 1.0f, 1.0f, 0};
    etxsub_Set(nullptr, nullptr, e, &identity);
    etxsub_Reset(nullptr, nullptr, e, &identity);
    EXPECT_TRUE(g_calls.empty());

    const EtxPlacement p{100, -40, 2.0f, 0.5f, 4.0f, 900};
    etxsub_Set(nullptr, nullptr, e, &p);
    etxsub_Reset(nullptr, nullptr, e, &p);
    // Set logs move, text, scale, rotate. Reset negates the angle and the move and inverts the
    // factors (2 and 0.5 become 0.5 and 2, 4 becomes 0.25). It takes the rotation first and the
    // move last, but the text still comes before the scale.
    const std::vector<std::string> want{"move 100 -40",         "text 2.000000 0.500000", "scale 4.000000",
                                        "rotate 900",           "rotate -900",            "text 0.500000 2.000000",
                                        "scale 0.250000",       "move -100 40"};
    EXPECT_EQ(g_calls, want);
    // Only the scale that differs from 1 is undone; the move alone is a move.
    g_calls.clear();
    const EtxPlacement moveOnly{5, 0, 1.0f, 1.0f, 1.0f, 0};
    etxsub_Set(nullptr, nullptr, e, &moveOnly);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"move 5 0"}));
    // A NULL element draws nothing and calls nothing.
    g_calls.clear();
    EXPECT_EQ(etxsub_DrawElement(nullptr, nullptr, nullptr, nullptr, nullptr, &p), 0);
    EXPECT_TRUE(g_calls.empty());
    EEL_DestroyObject(e);
}

// No Recording here: the services already installed change the element itself.
TEST(EtxSub, SetThenResetRestoresAnElement) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    e->u.line.start = {10, 20};
    e->u.line.end = {410, 20};
    const EtxPlacement p{300, 700, 1.0f, 1.0f, 2.0f, 0};
    etxsub_Set(nullptr, nullptr, e, &p);
    // Without this check a Set that did nothing would pass the round trip below.
    EXPECT_NE(e->u.line.end.x, 410);
    etxsub_Reset(nullptr, nullptr, e, &p);
    EXPECT_EQ(e->u.line.start.x, 10);
    EXPECT_EQ(e->u.line.start.y, 20);
    EXPECT_EQ(e->u.line.end.x, 410);
    EXPECT_EQ(e->u.line.end.y, 20);
    EEL_DestroyObject(e);
}

TEST(EtxSub, ColumnLabels) {
    // After Z the first letter is k / 26 - 1 and the second k % 26: 52 gives 1 and 0, "BA"; 255
    // gives 8 and 21, "IV".
    const std::pair<int, const char*> cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {52, "BA"}, {255, "IV"}};
    for (const auto& [k, want] : cases) {
        char out[3] = {};
        etxsub_ColumnLabel(k, out);
        EXPECT_STREQ(out, want) << k;
    }
}

struct Map {
    MPL_Map* m = MPL_AllocMap();
    explicit Map(int32_t rotation) {
        MPL_SetMap(1.0, 1.0, rotation, 0, m);
        // Assigned after MPL_SetMap, so these ratios of 1000 to 1 stand whatever it stored.
        m->scaleXNum = m->scaleYNum = 1000;
        m->scaleXDen = m->scaleYDen = 1;
    }
    ~Map() { MPL_FreeMap(m); }
};

TEST(EtxSub, TabBandsAreCappedAndClippedToTheWindow) {
    const EtxSubWindow window{0, 800, 600};
    const MPL_Point anchor{0, 20000};
    for (int32_t rot : {0, 2, 4, 6}) {
        Map map(rot);
        EtxSubRect band{};
        int32_t size = 0;
        MPL_Rect probe{0, 0, 0, 0}, px{};
        MPL_XWORKtoDISP(&probe, &px, map.m);
        // A return of 0 means no band in the window, and band and size are then not looked at; the
        // checks below apply to rotations that do give one.
        if (!etxsub_ColumnBand(0, 1440, &window, map.m, &anchor, &band, &size)) continue;
        EXPECT_EQ(size, 20) << rot;
        EXPECT_EQ(band.bottom - band.top, 20) << rot;
        EXPECT_GE(band.left, 0);
        // The right edge may reach the last pixel column, 799 for a width of 800.
        EXPECT_LE(band.right, window.width - 1);
    }
    Map flat(0);
    EtxSubRect band{};
    int32_t size = 0;
    if (etxsub_RowBand(0, 1440, &window, flat.m, &anchor, &band, &size)) {
        // A row's tab is capped across its width, at 30, where a column's is capped in height, at
        // 20.
        EXPECT_EQ(size, 30);
        EXPECT_EQ(band.right - band.left, 30);
    }
    // Wholly left of the window: nothing.
    EXPECT_EQ(etxsub_ColumnBand(-2000000, -1000000, &window, flat.m, &anchor, &band, &size), 0);
    // A window that hides its tabs.
    const EtxSubWindow hidden{0x20, 800, 600};
    // The same span and map as the flat column case above; only the window's flag differs.
    EXPECT_EQ(etxsub_ColumnBand(0, 1440, &hidden, flat.m, &anchor, &band, &size), 0);
}

TEST(EtxSub, HeadingFontsAndTheRaisedButton) {
    // Two heights are in play: 20 with 2 gives the tall font, while a first argument of 19, or a
    // second of 4 even at 30, gives the one of 10.
    EXPECT_EQ(etxsub_HeadingFontHeight(etxsub_HeadingFont(20, 2)), 20);
    EXPECT_EQ(etxsub_HeadingFontHeight(etxsub_HeadingFont(30, 4)), 10);
    EXPECT_EQ(etxsub_HeadingFontHeight(etxsub_HeadingFont(19, 1)), 10);
    // Made once.
    EXPECT_EQ(etxsub_HeadingFont(20, 1), etxsub_HeadingFont(25, 3));

    namespace g = os::gdi;
    g::BitmapInfoHeader h{};
    h.size = sizeof h;
    h.width = 60;
    // A negative height makes the rows run from the top down.
    h.height = -30;
    h.planes = 1;
    h.bitCount = 32;
    void* bits = nullptr;
    const auto bm = g::CreateDIBSection(0, &h, nullptr, 0, &bits);
    const auto dc = g::CreateCompatibleDC(0);
    const auto old = g::SelectObject(dc, bm);
    // The bottom edge is exclusive: with bottom 20 the lowest row drawn is 19, which is where the
    // outer line is looked for.
    const EtxSubRect r{0, 0, 50, 20};
    etxsub_DrawTab(dc, 20, &r, "AB");
    EXPECT_EQ(g::GetPixel(dc, 10, 19) & 0xFFFFFF, 0x000000u);  // outer bottom
    EXPECT_EQ(g::GetPixel(dc, 10, 18) & 0xFFFFFF, 0x585858u);  // inner bottom
    EXPECT_EQ(g::GetPixel(dc, 10, 0) & 0xFFFFFF, 0xFFFFFFu);   // outer top
    EXPECT_EQ(g::GetPixel(dc, 10, 1) & 0xFFFFFF, 0x8E8E8Eu);   // inner top
    EXPECT_EQ(g::GetPixel(dc, 3, 3) & 0xFFFFFF, 0xC0C0C0u);    // light grey face
    // The bitmap must leave the device context before it is deleted.
    g::SelectObject(dc, old);
    g::DeleteDC(dc);
    g::DeleteObject(bm);
    etxsub_DeleteFonts();
    // Asking again after the fonts were deleted has to make a new one, not hand back the old
    // handle.
    EXPECT_EQ(etxsub_HeadingFontHeight(etxsub_HeadingFont(20, 2)), 20);
    etxsub_DeleteFonts();
}

}  // namespace
