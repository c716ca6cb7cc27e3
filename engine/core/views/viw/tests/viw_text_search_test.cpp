// Text search across a document window's pages: opening forwards with and without wrapping,
// steps across pages that stop at the ends, hidden and raster layers left alone, the run
// counts after a replacement, the highlight and its blink, and the matched page brought into
// view.
#include "viw_fixture.h"

#include "vx/isl_edit_data.h"
#include "document/isl/isl_search_internal.h"
#include "os/clock.h"
#include "vx/egf_gui.h"
#include "vx/isl_search.h"

namespace viwtest {
namespace {

// Opens a three-page raster document in a small window; the tests then put text layers on the
// pages with Texts() and search them through Search(). Text has to be in place before the search
// that should find it is opened.
class TextSearchTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        if (!InstallElements()) GTEST_SKIP() << "element library missing";
        doc_ = Open(ThreePages(dir_, "search"));
        ASSERT_NE(doc_, nullptr);
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc_, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
            pages_.push_back(p);
        ASSERT_EQ(pages_.size(), 3u);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        ClientSize(WindowOf(docwin_), 500, 400);
        win::PumpMessages();
    }
    // An edit layer over the page's raster holding one text per string, placed down the page.
    OBJ_Object* Texts(OBJ_Object* page, std::initializer_list<const char*> strings) {
        // Loads the page first, because the raster child is needed as the position at which the
        // new layer is inserted.
        EXPECT_EQ(DOC_LoadAllData(page), 0);
        OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
        OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
        EXPECT_NE(layer, nullptr);
        EXPECT_EQ(OBJ_InsertObjectTrace(page, raster, layer, VX_HERE), 0);
        ISL_SetProperty(layer, DOC_PROP_EXTENT, ISL_GetProperty(OBJ_GetFirstChildTrace(pages_[0], VX_HERE), DOC_PROP_EXTENT));
        // Views are created for the page and the new layer in this window, so that per-view
        // properties such as visibility can be set on them.
        DOC_NewView(docwin_, page);
        DOC_NewView(docwin_, layer);
        // The pages are alike: placed by the first page, which the window has shown.
        OBJ_Object* shown = OBJ_GetFirstChildTrace(pages_[0], VX_HERE);
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin_, shown, DOC_VIEW_MAP));
        EXPECT_NE(map, nullptr);
        MPL_Rect x{};
        DOC_Get(shown, DOC_GET_EXTENT, 0, VXLPARAM(&x));
        EXPECT_GT(x.y2, x.y1);
        const auto& e = vx::later::Get().elements;
        EEL_EDTDESC* desc = vx::isl::LayerEditData(layer);
        EXPECT_TRUE(desc && desc->root);
        // Texts start 30% across and 30% down the extent, each next one 10% lower. On an extent of
        // 0 to 1000 three strings land at y = 300, 400 and 500. Tests rely on this order when they
        // compare match positions. The differences are taken in double so that a wide extent
        // cannot overflow.
        int i = 0;
        for (const char* s : strings) {
            const MPL_Point p{int32_t(x.x1 + (double(x.x2) - x.x1) * 0.3),
                              int32_t(x.y1 + (double(x.y2) - x.y1) * (0.3 + 0.1 * i++))};
            MPL_Point w{}, xw{};
            if (map) MPL_PT_PAGEtoWORK(&p, &w, map);
            MPL_PT_WORKtoXWORK(&w, &xw);
            EEL_OBJECT* t = e.allocObject(EEL_TYPE_TEXT);
            // 400 twips are 20 points, at 20 twips to the point.
            t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 400.0};
            t->u.text.parms.charset = 1;
            t->u.text.anchor = {xw.x, xw.y};
            t->u.text.text = static_cast<char*>(RMM_CallocName(strlen(s) + 1, 1, VX_HERE));
            strcpy(t->u.text.text, s);
            e.appendObject(desc->root, t);
            if (map) e.calcObjectMer(map, t);
        }
        return layer;
    }
    // A search that was opened is remembered so that TearDown can destroy it; a null result,
    // meaning no match, is passed through and not stored.
    OBJ_Object* Search(const char* pattern, uint32_t flags) {
        OBJ_Object* s = ISL_SearchOpen(docwin_, pattern, flags);
        if (s) searches_.push_back(s);
        return s;
    }
    void TearDown() override {
        // The searches go first, while the document and window they were opened on still exist.
        for (OBJ_Object* s : searches_) OBJ_DestroyObjectTrace(s, VX_HERE);
        ViewWindowTest::TearDown();
    }
    void ShowPage(int i) {
        ISL_SetProperty(docwin_, ISL_WINPROP_PAGE, VXLPARAM(pages_[size_t(i)]));
        DOC_NewView(docwin_, pages_[size_t(i)]);
    }
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    std::vector<OBJ_Object*> pages_;
    std::vector<OBJ_Object*> searches_;
};

// A search moves over pages 1 to 3 in order and stops at either end unless it was opened with
// wrapping. The tests read the match's page, layer and point after each step to see where it
// stands.
TEST_F(TextSearchTest, StepsAcrossPagesStopAtTheEndsAndSkipHiddenLayers) {
    Texts(pages_[0], {"alpha beta"});
    OBJ_Object* two = Texts(pages_[1], {"gamma ray"});
    OBJ_Object* hidden = Texts(pages_[1], {"alpha hidden"});
    // Visibility is a property of the layer's view in this window, so it is set on the pair of
    // window and layer.
    ISL_SetViewProperty(docwin_, hidden, DOC_VIEW_VISIBLE, 0);
    OBJ_Object* three = Texts(pages_[2], {"delta", "gamma again", "gamma last"});

    // "alpha" is only on page 1 (and in page 2's hidden layer): forwards from page 2 it is
    // found only by starting again at the first page.
    ShowPage(1);
    EXPECT_EQ(Search("alpha", ISL_SEARCH_FORWARD), nullptr);
    OBJ_Object* wrapped = Search("alpha", ISL_SEARCH_FORWARD | ISL_SEARCH_WRAP);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(ISL_SearchGetMatchPage(wrapped), pages_[0]);
    EXPECT_STREQ(ISL_SearchGetPattern(wrapped), "alpha");
    EXPECT_EQ(ISL_SearchNext(wrapped), -1) << "nothing after page 1 but the hidden layer";
    EXPECT_EQ(ISL_SearchGetMatchPage(wrapped), pages_[0]);

    // Backwards from page 2 reaches page 1; the raster layers hold no text.
    EXPECT_NE(Search("alpha", 0), nullptr);
    EXPECT_EQ(Search("rectangle", ISL_SEARCH_FORWARD | ISL_SEARCH_WRAP), nullptr);

    ShowPage(0);
    // Three matches lie ahead: "gamma ray" on page 2, then "gamma again" and "gamma last" on page
    // 3. The text "delta" comes first on page 3 and must be passed over.
    OBJ_Object* s = Search("gamma", ISL_SEARCH_FORWARD);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ISL_SearchGetMatchPage(s), pages_[1]);
    EXPECT_EQ(ISL_SearchQueryLayer(s), two);
    ASSERT_EQ(ISL_SearchNext(s), 0);
    EXPECT_EQ(ISL_SearchGetMatchPage(s), pages_[2]);
    EXPECT_EQ(ISL_SearchQueryLayer(s), three);
    EEL_POINT second{}, last{};
    ASSERT_EQ(ISL_SearchGetPoint(s, &second), 0);
    ASSERT_EQ(ISL_SearchNext(s), 0) << "the page's second match";
    ASSERT_EQ(ISL_SearchGetPoint(s, &last), 0);
    // The two texts sit at 40% and 50% of the page's height, so the later match has the larger y.
    EXPECT_GT(last.y, second.y) << "placed further down";
    EXPECT_EQ(ISL_SearchNext(s), -1);
    EEL_POINT still{};
    ASSERT_EQ(ISL_SearchGetPoint(s, &still), 0);
    EXPECT_EQ(still.x, last.x);
    EXPECT_EQ(still.y, last.y) << "the end leaves the match where it was";
    // Two steps back from "gamma last" pass "gamma again" and arrive on page 2. A third fails and
    // leaves the match there.
    ASSERT_EQ(ISL_SearchPrev(s), 0);
    ASSERT_EQ(ISL_SearchPrev(s), 0);
    EXPECT_EQ(ISL_SearchGetMatchPage(s), pages_[1]);
    EXPECT_EQ(ISL_SearchPrev(s), -1);
    EXPECT_EQ(ISL_SearchGetMatchPage(s), pages_[1]);
    EXPECT_EQ(ISL_SearchFirst(s), 0);
    EXPECT_EQ(ISL_SearchGetMatchPage(s), pages_[1]);
    EXPECT_EQ(ISL_SearchLast(s), 0);
    EXPECT_EQ(ISL_SearchGetMatchPage(s), pages_[2]);
    ASSERT_EQ(ISL_SearchGetPoint(s, &still), 0);
    EXPECT_EQ(still.y, last.y) << "the last page's last match";
}

TEST_F(TextSearchTest, ReplacementFitsTheRunsAndChangesTheText) {
    // Runs of 3, 4 and 2 characters.
    EEL_MATCH* m = static_cast<EEL_MATCH*>(RMM_CallocName(1, sizeof(EEL_MATCH) + 2 * sizeof(EEL_MATCHRUN), VX_HERE));
    // Room for three runs: the one that EEL_MATCH itself holds and the two allocated behind it.
    m->capacity = 3;
    struct Case {
        int32_t length;
        std::vector<int16_t> counts;
    };
    // The new length is dealt out from the first run on. With 5 characters the runs become 3, 2
    // and 0; with 12, the first two keep 3 and 4 and the last takes the remaining 5, more than it
    // had.
    for (const Case& c : {Case{9, {3, 4, 2}}, Case{5, {3, 2, 0}}, Case{2, {2, 0, 0}}, Case{0, {0, 0, 0}},
                          Case{7, {3, 4, 0}}, Case{12, {3, 4, 5}}}) {
        SCOPED_TRACE(c.length);
        // FitRuns changes the counts in place, so they are set back to 3, 4 and 2 for each case.
        m->count = 3;
        m->runs[0].count = 3, m->runs[1].count = 4, m->runs[2].count = 2;
        vx::isl::FitRuns(m, c.length);
        EXPECT_EQ((std::vector<int16_t>{m->runs[0].count, m->runs[1].count, m->runs[2].count}), c.counts);
    }
    RMM_Free(m);

    OBJ_Object* layer = Texts(pages_[0], {"one gamma two"});
    OBJ_Object* s = Search("gamma", ISL_SEARCH_FORWARD);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ISL_SearchQueryLayer(s), layer);
    ASSERT_EQ(ISL_SearchReplace(s, "GAM", 3), 0);
    EEL_OBJECT* t = vx::isl::LayerEditData(layer)->root->u.group.first;
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->u.text.text, "one GAM two");
    // The old text is gone, the new one is found.
    EXPECT_EQ(ISL_SearchFirst(s), -1);
    // This pattern spans the replaced word and the untouched text after it, so it matches only if
    // the two were joined correctly.
    OBJ_Object* again = Search("GAM two", ISL_SEARCH_FORWARD);
    EXPECT_NE(again, nullptr);
}

TEST_F(TextSearchTest, HighlightBlinksBackAndTheMatchedPageComesIntoView) {
    Texts(pages_[2], {"needle"});
    ShowPage(0);
    OBJ_Object* s = Search("needle", ISL_SEARCH_FORWARD);
    ASSERT_NE(s, nullptr);
    // Finding the match does not bring its page into view; that takes the separate call below.
    ASSERT_EQ(ISL_SearchGetMatchPage(s), pages_[2]);
    // The window keeps its search and releases it with itself.
    OBJ_AddReferenceTrace(s, VX_HERE);
    ISL_SetProperty(docwin_, ISL_WINPROP_TEXT_SEARCH, VXLPARAM(s));
    ISL_SearchShowMatchedPage(docwin_);
    EXPECT_EQ(PageOf(docwin_), pages_[2]);
    win::PumpMessages();
    const VXHANDLE window = WindowOf(docwin_);
    const Pixels before = WindowPixels(window);

    // Drawn straight onto the window, the match shows; undrawn, the window paints it away.
    auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
    ASSERT_NE(gui, nullptr);
    // Works on a copy with its own device context, so the window's own drawing state keeps the one
    // it had.
    COM_GUI g = *gui;
    g.dc = VXHANDLE(bmp::GetDC(window));
    ASSERT_EQ(ISL_SearchDrawHighlight(docwin_, &g, s), 0);
    const Pixels shown = WindowPixels(window);
    size_t changed = 0;
    for (size_t i = 0; i < shown.ink.size() && i < before.ink.size(); ++i) changed += shown.ink[i] != before.ink[i];
    EXPECT_GT(changed, 10u);
    EXPECT_EQ(ISL_SearchUndrawHighlight(docwin_, s), 0);
    // Undrawing leaves the repaint to the message queue, so the pixels can be compared only after
    // the pump.
    win::PumpMessages();
    EXPECT_TRUE(WindowPixels(window) == before);
    bmp::ReleaseDC(window, bmp::HDC(g.dc));

    // A blinking highlight: two ticks of its timer leave the window as it was.
    const int32_t was = ISL_SearchAllowMatchHighlight(s, 1);
    EXPECT_EQ(was, 1);
    ISL_SearchSetFlags(s, ISL_SearchGetFlags(s) | ISL_SEARCH_BLINK);
    ASSERT_EQ(ISL_SearchDrawHighlight(docwin_, gui, s), 0);
    auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin_, pages_[2], DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(dsp, nullptr);
    EXPECT_NE(dsp->more[EGF_DSP_BLINK_TIMER], 0) << "the blink timer runs";
    // An even number of ticks is needed: the first flips the highlight and the second flips it
    // back.
    for (int tick = 0; tick < 2; ++tick) {
        os::clock::Advance(1000);
        win::PumpMessages();
    }
    EXPECT_TRUE(WindowPixels(window) == before);
    // Without the blink flag the timer stops.
    ISL_SearchSetFlags(s, ISL_SearchGetFlags(s) & ~uint32_t(ISL_SEARCH_BLINK));
    // With highlighting off the draw call still succeeds but leaves the timer running, although
    // the blink flag is already cleared. The timer stops at the first draw after highlighting is
    // allowed again.
    ISL_SearchAllowMatchHighlight(s, 0);
    ASSERT_EQ(ISL_SearchDrawHighlight(docwin_, gui, s), 0);
    EXPECT_NE(dsp->more[EGF_DSP_BLINK_TIMER], 0) << "highlighting off: nothing changes";
    ISL_SearchAllowMatchHighlight(s, 1);
    ASSERT_EQ(ISL_SearchDrawHighlight(docwin_, gui, s), 0);
    EXPECT_EQ(dsp->more[EGF_DSP_BLINK_TIMER], 0);
    EXPECT_EQ(ISL_SearchDrawHighlight(docwin_, gui, nullptr), 0) << "the window's own search";
}

TEST_F(TextSearchTest, TheHighlightIsDrawnInItsOwnColour) {
    Texts(pages_[0], {"needle"});
    ShowPage(0);
    OBJ_Object* s = Search("needle", ISL_SEARCH_FORWARD);
    ASSERT_NE(s, nullptr);
    ISL_SearchShowMatchedPage(docwin_);
    win::PumpMessages();
    const VXHANDLE window = WindowOf(docwin_);
    auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
    ASSERT_NE(gui, nullptr);
    // Engine colours are 0x00RRGGBB; on the 32-bit surface a pixel reads the same way.
    for (const uint32_t colour : {0xFF0000u, 0x0000FFu, 0x00FF00u, 0x808000u}) {
        SCOPED_TRACE(colour);
        ISL_SearchSetHighlightColour(s, colour);
        COM_GUI g = *gui;
        g.dc = VXHANDLE(bmp::GetDC(window));
        ASSERT_EQ(ISL_SearchDrawHighlight(docwin_, &g, s), 0);
        std::vector<uint8_t> rows;
        int32_t w = 0, h = 0;
        uint32_t bits = 0;
        ASSERT_TRUE(os::gdi::GetSurfaceBits(bmp::HDC(g.dc), &rows, &w, &h, &bits));
        // The bits have been copied into rows by now, so the context is released before the checks
        // that could end the test.
        bmp::ReleaseDC(window, bmp::HDC(g.dc));
        ASSERT_EQ(bits, 32u);
        size_t same = 0, other = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            uint32_t v = 0;
            memcpy(&v, rows.data() + i * 4, 4);
            // Drops the top byte, leaving the 24 colour bits. If red and blue were swapped, the
            // red case would find 0x0000FF, which counts as another colour and fails the test.
            // Black, white and 0xC0C0C0 are left out of that count.
            v &= 0xFFFFFF;
            if (v == colour) ++same;
            else if (v != 0 && v != 0xFFFFFF && v != 0xC0C0C0) ++other;
        }
        EXPECT_GT(same, 20u) << "the match in its colour";
        EXPECT_EQ(other, 0u) << "no pixel in another colour";
        // Removes this highlight before the next colour is drawn; pixels left over from it would
        // count as another colour.
        EXPECT_EQ(ISL_SearchUndrawHighlight(docwin_, s), 0);
        win::PumpMessages();
    }
}

} // namespace
} // namespace viwtest
