// Display state of pages in windows: view properties and their routing, page walks and
// counts, the display maps and their clamps, page palettes.
#include "displayfixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using displaytest::DisplayTest;
using displaytest::g_windows;

TEST_F(DisplayTest, ToggleAndRouting) {
    OBJ_Object* doc = own(DOC_CreateNewDocument("d"));
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_EQ(insert(doc, doc, page), 0);
    readyLayer(page, 2);
    OBJ_Object* win = window();
    OBJ_Object* other = window();

    const VXLPARAM first = ISL_GetViewProperty(win, page, DOC_VIEW_INVERT);
    ISL_SetViewProperty(win, page, DOC_VIEW_INVERT, ISL_TOGGLE);
    EXPECT_NE(ISL_GetViewProperty(win, page, DOC_VIEW_INVERT), first);
    ISL_SetViewProperty(win, page, DOC_VIEW_INVERT, ISL_TOGGLE);
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_INVERT), first);
    ISL_SetViewProperty(win, page, DOC_VIEW_ROTATION, ISL_TOGGLE);
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_ROTATION), 3855);

    // Every view of the object, the default one included.
    ISL_GetViewProperty(other, page, DOC_VIEW_NEGATIVE);
    ISL_SetViewProperty(ISL_ALL_VIEWS, page, DOC_VIEW_NEGATIVE, 1);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_NEGATIVE), 1);
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_NEGATIVE), 1);
    EXPECT_EQ(ISL_GetViewProperty(other, page, DOC_VIEW_NEGATIVE), 1);
    EXPECT_EQ(ISL_GetViewProperty(ISL_ALL_VIEWS, page, DOC_VIEW_NEGATIVE), 0);

    // A document answers from its first page's descriptor.
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE_MODE, 7);
    EXPECT_EQ(ISL_GetViewProperty(win, doc, DOC_VIEW_SCALE_MODE), 7);

    // The page was ready: every layer had content.
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_FIRST_DISPLAY), 1);
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_DISPLAY_PARAMS), VXLPARAM(viewOf(win, page)));
}

TEST_F(DisplayTest, PageWithUnloadedLayersIsNotYetDisplayed) {
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_ON_FILE, 0, 2, 0);
    ASSERT_EQ(insert(page, page, l), 0);
    set(page, DOC_PROP_FIRST_DISPLAY, 1234);
    OBJ_Object* win = window();
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_FIRST_DISPLAY), 0);
    EXPECT_EQ(get(page, DOC_PROP_FIRST_DISPLAY), 0);
    // Resizing answers the number of triples.
    EXPECT_EQ(DOC_ResizeViews(window()), vx::doc::tripleCount());
}

TEST_F(DisplayTest, MapsOfAnA4Scan) {
    // The page of a 300 dpi A4 scan as the loader gives it: its size and resolution from
    // the file itself.
    int32_t w = 2550, h = 3300, res = 300;
    std::string tif = dir_ + "/a4.tif";
    std::string cmd = "convert -size 2550x3300 xc:white -monochrome -units PixelsPerInch -density 300 "
                      "-compress Group4 '" + tif + "' 2>/dev/null && identify -format '%w %h %x' '" + tif + "' 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        double x = 0;
        if (fscanf(p, "%d %d %lf", &w, &h, &x) == 3) res = int32_t(std::lround(x));
        pclose(p);
    }
    ASSERT_EQ(w, 2550);
    ASSERT_EQ(h, 3300);
    ASSERT_EQ(res, 300);
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* raster = rasterLayer(page, w, h, res);
    ASSERT_NE(DOC_NewView(nullptr, page), nullptr);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_SCALE_MODE, 1);
    OBJ_Object* win = window();

    // Mode 1: the page rectangle (the part of the page the window shows) holds the work
    // rectangle, and the raster fits the window.
    ASSERT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_SCALE_MODE), 1);
    MPL_Rect work = rect(win, page, 39), pr = rect(win, page, 9);
    EXPECT_EQ(work.x2 - work.x1 + 1, w * 1200 / res);
    EXPECT_EQ(work.y2 - work.y1 + 1, h * 1200 / res);
    EXPECT_TRUE(MPL_RectInRect(&work, &pr));
    MPL_Map* map = vx::doc::layerMap(win, raster);
    ASSERT_NE(map, nullptr);
    MPL_Rect shown;
    MPL_PAGEtoDISP(&work, &shown, map);
    EXPECT_LE(shown.x2 - shown.x1 + 1, 800);
    EXPECT_LE(shown.y2 - shown.y1 + 1, 600);
    EXPECT_GE(shown.y2 - shown.y1 + 1, 590); // the height limits a portrait page
    EXPECT_FALSE(viewOf(win, page)->exactMaps);

    // A zoom past 25,000 screen pixels for one page pixel stops at exactly 25,000. The
    // map service holds factors up to 4,096 only, so those maps are refused.
    double big = 1e7;
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE_MODE, 2);
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE, VXLPARAM(&big));
    EXPECT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), -4020);
    EXPECT_DOUBLE_EQ(scale(win, page) * MPL_GetPAGEres(map) / MPL_GetXres(map), 25000.0);

    // Mode 5 turned a quarter fits the width of the window to the work rectangle's y range.
    ISL_SetViewProperty(win, page, DOC_VIEW_ROTATION, 1);
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE_MODE, 5);
    ASSERT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), 0);
    MPL_PAGEtoDISP(&work, &shown, map);
    EXPECT_NEAR(std::abs(shown.x2 - shown.x1) + 1, 795, 2);
    EXPECT_GT(std::abs(shown.y2 - shown.y1) + 1, 600);

    // Centre mode 1 turned a half aligns at the bottom right (position 9), once.
    double close = 0.2;
    ISL_SetViewProperty(win, page, DOC_VIEW_ROTATION, 2);
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE_MODE, 2);
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE, VXLPARAM(&close));
    ASSERT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), 0);
    ISL_SetViewProperty(win, page, DOC_VIEW_CENTRE_MODE, 1);
    MPL_Rect before = rect(win, page, 9);
    ASSERT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), 0);
    pr = rect(win, page, 9);
    EXPECT_NEAR(pr.x2, work.x2, 1);
    EXPECT_NEAR(pr.y2, work.y2, 1);
    EXPECT_NEAR(pr.x2 - pr.x1, before.x2 - before.x1, 5);
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_CENTRE_MODE), 0);

    // One vector layer makes every map of the page exact over 4096.
    OBJ_Object* vector = readyLayer(page, 2);
    ASSERT_NE(DOC_NewView(win, vector), nullptr);
    ASSERT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), 0);
    EXPECT_TRUE(viewOf(win, page)->exactMaps);
    for (OBJ_Object* l : {raster, vector}) {
        MPL_Map* m = vx::doc::layerMap(win, l);
        ASSERT_NE(m, nullptr);
        EXPECT_LE(m->totalXDen, 4096);
        EXPECT_LE(m->totalYDen, 4096);
    }
}

TEST_F(DisplayTest, AlignmentTableFollowsTheView) {
    // Rows by rotation code with mirror: where position 1 (top left) goes.
    const int32_t expected[8] = {1, 3, 9, 7, 3, 9, 7, 1};
    OBJ_Object* page = own(DOC_CreateNewPage());
    rasterLayer(page, 1000, 1000, 100);
    OBJ_Object* win = window();
    MPL_Rect work = rect(win, page, 39);
    const int32_t midX = (work.x1 + work.x2) / 2, midY = (work.y1 + work.y2) / 2;
    auto side = [](int32_t c, int32_t mid) { return std::abs(c - mid) <= 1 ? 1 : c < mid ? 0 : 2; };
    for (int32_t code = 0; code < 8; code++) {
        double close = 0.5; // the window shows less than the page
        ISL_SetViewProperty(win, page, DOC_VIEW_ROTATION, code & 3);
        ISL_SetViewProperty(win, page, DOC_VIEW_MIRROR, code & 4);
        ISL_SetViewProperty(win, page, DOC_VIEW_SCALE_MODE, 2);
        ISL_SetViewProperty(win, page, DOC_VIEW_SCALE, VXLPARAM(&close));
        ASSERT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), 0);
        ISL_SetViewProperty(win, page, DOC_VIEW_CENTRE_MODE, 1);
        ASSERT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), 0);
        // The window is centred on the aligned rectangle.
        const vx::doc::PageView* p = viewOf(win, page);
        int32_t col = side(p->centreX, midX), row = side(p->centreY, midY);
        EXPECT_EQ(row * 3 + col + 1, expected[code]) << "code " << code;
    }
}

TEST_F(DisplayTest, LazyPagesAreBuiltOneAtATime) {
    static OBJ_Object* s_doc = nullptr;
    static int s_built = 0;
    OBJ_DocumentHooks hooks, saved;
    OBJ_SetDocumentHooks(nullptr, &saved);
    hooks = saved;
    hooks.loadNextSibling = [](OBJ_Object* o) -> VXSTATUS {
        if (parent(o) != s_doc || s_built >= 5) return -1;
        OBJ_Object* p = DOC_CreateNewPage();
        if (insert(s_doc, o, p) != 0) return -1;
        s_built++;
        return 0;
    };
    OBJ_SetDocumentHooks(&hooks, nullptr);
    s_doc = own(DOC_CreateNewDocument("lazy"));
    s_built = 1;
    OBJ_Object* first = DOC_CreateNewPage();
    ASSERT_EQ(insert(s_doc, s_doc, first), 0);

    EXPECT_EQ(DOC_Get(first, DOC_GET_NEXT_LOADED, 0, 0), 0);
    EXPECT_EQ(s_built, 1);
    auto* second = reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_NEXT_PAGE, 0, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(s_built, 2);
    EXPECT_EQ(DOC_Get(second, DOC_GET_PAGE_NUMBER, 0, 0), 2);
    EXPECT_EQ(DOC_Get(s_doc, DOC_GET_PAGE_COUNT, 0, 0), 5);
    EXPECT_EQ(s_built, 5);
    auto* last = reinterpret_cast<OBJ_Object*>(DOC_Get(s_doc, DOC_GET_LAST_LOADED, 0, 0));
    EXPECT_EQ(DOC_Get(last, DOC_GET_NEXT_PAGE, 0, 0), 0);
    EXPECT_EQ(DOC_Get(last, DOC_GET_PAGE_NUMBER, 0, 0), 5);
    EXPECT_EQ(DOC_Get(s_doc, DOC_GET_PAGE_AT, 3, 0), DOC_Get(s_doc, DOC_GET_TREE_PAGE_AT, 3, 0));
    EXPECT_EQ(DOC_Get(s_doc, DOC_GET_PAGE_AT, 0, 0), 0);
    OBJ_SetDocumentHooks(&saved, nullptr);
}

TEST_F(DisplayTest, WalksCrossPageSetsAndCountPlaceholders) {
    OBJ_Object* doc = own(DOC_CreateNewSet("sets"));
    OBJ_Object* a = DOC_CreateNewDocument("a");
    OBJ_Object* b = DOC_CreateNewDocument("b");
    ASSERT_EQ(insert(doc, doc, a), 0);
    ASSERT_EQ(insert(doc, a, b), 0);
    OBJ_Object* p1 = DOC_CreateNewPage();
    OBJ_Object* p2 = DOC_CreateNewPage();
    OBJ_Object* p3 = DOC_CreateNewPage();
    OBJ_Object* placeholder = DOC_CreateUnknown("later", nullptr, DOC_LOADED);
    ASSERT_EQ(insert(a, a, p1), 0);
    ASSERT_EQ(insert(a, p1, p2), 0);
    ASSERT_EQ(insert(b, b, p3), 0);
    ASSERT_EQ(insert(b, p3, placeholder), 0);

    EXPECT_EQ(DOC_Get(p2, DOC_GET_NEXT_PAGE, 0, 0), VXLPARAM(p3));
    EXPECT_EQ(DOC_Get(p2, DOC_GET_NEXT_LOADED, 0, 0), VXLPARAM(p3));
    EXPECT_EQ(DOC_Get(p3, DOC_GET_PREV_LOADED, 0, 0), VXLPARAM(p2));
    EXPECT_EQ(DOC_Get(p3, DOC_GET_PAGE_NUMBER, 0, 0), 3);
    EXPECT_EQ(DOC_Get(doc, DOC_GET_PAGE_COUNT, 0, 0), 4);
    EXPECT_EQ(DOC_Get(p3, DOC_GET_FIRST_PAGE, 0, 0), VXLPARAM(p1));
    EXPECT_EQ(DOC_Get(doc, DOC_GET_FIRST_BELOW, 0, 0), VXLPARAM(p1));
    EXPECT_EQ(DOC_Get(doc, DOC_GET_LAST_LOADED, 0, 0), VXLPARAM(placeholder));

    std::vector<OBJ_Object*> seen;
    EXPECT_EQ(DOC_EnumeratePages(doc, [](OBJ_Object* p, void* d, void**) {
                  static_cast<std::vector<OBJ_Object*>*>(d)->push_back(p);
              }, &seen), 4);
    EXPECT_EQ(seen, (std::vector<OBJ_Object*>{p1, p2, p3, placeholder}));

    // Extents grow over layers; a page set answers -1.
    OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_EQ(insert(p1, p1, l), 0);
    int32_t e[4] = {10, 20, 30, 40};
    set(l, DOC_PROP_EXTENT, VXLPARAM(e));
    MPL_Rect r{0, 0, 0, 0};
    EXPECT_EQ(DOC_Get(p1, DOC_GET_EXTENT, 0, VXLPARAM(&r)), 0);
    EXPECT_EQ(r.x2, 20);
    EXPECT_EQ(DOC_Get(a, DOC_GET_EXTENT, 0, VXLPARAM(&r)), -1);
    MPL_Rect clip{15, 100, 0, 35};
    EXPECT_EQ(DOC_Set(p1, DOC_SET_CLIP_EXTENT, 0, VXLPARAM(&clip)), 0);
    EXPECT_EQ(getp<int32_t>(l, DOC_PROP_EXTENT)[0], 15);
    EXPECT_EQ(getp<int32_t>(l, DOC_PROP_EXTENT)[3], 35);
}

TEST_F(DisplayTest, PalettesRebuildAndSurviveSelectively) {
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* raster = rasterLayer(page, 100, 100, 100);
    OBJ_Object* vector = readyLayer(page, 2);
    OBJ_Object* win = window();
    ASSERT_NE(DOC_NewView(win, page), nullptr);
    auto* palette = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(win, page, DOC_VIEW_PALETTE));
    ASSERT_NE(palette, nullptr);
    palette->changed = 0; // as once shown
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_PALETTE), VXLPARAM(palette));
    ISL_SetViewProperty(win, vector, DOC_VIEW_COLOUR, 0x00FF00);
    EXPECT_NE(palette->changed, 0);
    auto* rebuilt = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(win, page, DOC_VIEW_PALETTE));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(rebuilt, 0x00FF00));

    ASSERT_NE(ISL_GetViewProperty(win, raster, DOC_VIEW_PALETTE), 0);
    ASSERT_NE(ISL_GetViewProperty(win, vector, DOC_VIEW_PALETTE), 0);
    EXPECT_EQ(DOC_DestroyPagePalettes(win, page, 17), 0);
    EXPECT_EQ(vx::doc::layerDesc(vx::doc::exactDescriptor(win, raster))->palette, nullptr);
    EXPECT_NE(vx::doc::layerDesc(vx::doc::exactDescriptor(win, vector))->palette, nullptr);
    EXPECT_EQ(viewOf(win, page)->palette, nullptr);
    EXPECT_EQ(DOC_DestroyPagePalettes(window(), page, 17), -1);
}

} // namespace

namespace {

using displaytest::DisplayTest;
using displaytest::g_windows;

// A palette given to a layer in a view is what that view reads back and tests colours
// against; only the page merges are made again. Without a view it replaces the layer's own
// colour map, and the views' palettes built from that map are made again.
TEST_F(DisplayTest, ALayerPaletteSetInAViewIsReadBackAsSet) {
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* raster = rasterLayer(page, 100, 100, 100);
    OBJ_Object* win = window();
    OBJ_Object* other = window();
    ASSERT_NE(DOC_NewView(win, page), nullptr);
    ASSERT_NE(DOC_NewView(other, page), nullptr);
    struct Case {
        const char* what;
        uint32_t colour;
        int32_t changedAsGiven;  // the map's changed flag when it is handed over
    };
    for (const Case& c : {Case{"a new map", 0xFF0000, 1}, Case{"a map once shown", 0x0000FF, 0},
                          Case{"the same map again", 0x0000FF, 1}}) {
        SCOPED_TRACE(c.what);
        auto* shownPage = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(win, page, DOC_VIEW_PALETTE));
        auto* otherPage = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(other, page, DOC_VIEW_PALETTE));
        auto* otherLayer = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(other, raster, DOC_VIEW_PALETTE));
        ASSERT_NE(shownPage, nullptr);
        ASSERT_NE(otherPage, nullptr);
        ASSERT_NE(otherLayer, nullptr);
        shownPage->changed = otherPage->changed = otherLayer->changed = 0;  // as once shown

        auto* held = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(win, raster, DOC_VIEW_PALETTE));
        SEL_CLOR* map = held;
        if (std::string(c.what) != "the same map again") {
            map = SEL_CLOR_Alloc(16);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(SEL_CLOR_AddColour(map, c.colour), 0);
        }
        map->changed = c.changedAsGiven;
        ISL_SetViewProperty(win, raster, DOC_VIEW_PALETTE, VXLPARAM(map));

        EXPECT_EQ(ISL_GetViewProperty(win, raster, DOC_VIEW_PALETTE), VXLPARAM(map));
        EXPECT_EQ(SEL_CLOR_IsColourPresent(map, c.colour), 1);
        EXPECT_EQ(DOC_Validate(raster, 17, VXLPARAM(win), c.colour), 1);
        EXPECT_EQ(DOC_Validate(raster, 17, VXLPARAM(win), 0x00FF00), 0);
        // The page's merges in every view are stale; the layer in another view keeps its own.
        EXPECT_NE(shownPage->changed, 0);
        EXPECT_NE(otherPage->changed, 0);
        EXPECT_EQ(otherLayer->changed, 0);
        EXPECT_EQ(ISL_GetViewProperty(other, raster, DOC_VIEW_PALETTE), VXLPARAM(otherLayer));
        auto* merged = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(win, page, DOC_VIEW_PALETTE));
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(SEL_CLOR_IsColourPresent(merged, c.colour), 1);
        EXPECT_EQ(ISL_GetViewProperty(win, raster, DOC_VIEW_PALETTE), VXLPARAM(map)) << "the merge keeps the layer's palette";
    }

    // Without a view: the layer's own colour map is replaced and the views' palettes go stale.
    SEL_CLOR* own = SEL_CLOR_Alloc(16);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(SEL_CLOR_AddColour(own, 0x00FF00), 0);
    auto* before = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(win, raster, DOC_VIEW_PALETTE));
    ASSERT_NE(before, nullptr);
    before->changed = 0;
    ISL_SetViewProperty(nullptr, raster, DOC_VIEW_PALETTE, VXLPARAM(own));
    EXPECT_EQ(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_PALETTE), VXLPARAM(own));
    EXPECT_NE(before->changed, 0);
    EXPECT_EQ(DOC_Validate(raster, 17, VXLPARAM(win), 0x00FF00), 1) << "rebuilt from the new colour map";
    EXPECT_EQ(DOC_Validate(raster, 17, 0, 0x00FF00), -1);
}

TEST_F(DisplayTest, ViewsCopyBetweenWindowsAndIntoTheDefault) {
    OBJ_Object* doc = own(DOC_CreateNewDocument("d"));
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_EQ(insert(doc, doc, page), 0);
    OBJ_Object* layer = readyLayer(page, 2);
    OBJ_Object* from = window();
    OBJ_Object* to = window();
    ISL_SetViewProperty(from, page, DOC_VIEW_INVERT, 1);
    ISL_SetViewProperty(from, page, DOC_VIEW_CHANGED, 1);
    ISL_SetViewProperty(from, layer, DOC_VIEW_VISIBLE, 0);
    ISL_SetViewProperty(from, layer, DOC_VIEW_COLOUR, 0x0000FF);
    g_windows[from].page = page;
    EXPECT_EQ(DOC_CopyViews(doc, from, to), 0);
    EXPECT_EQ(ISL_GetViewProperty(to, page, DOC_VIEW_INVERT), 1);
    EXPECT_EQ(ISL_GetViewProperty(to, page, DOC_VIEW_CHANGED), 1);
    EXPECT_EQ(ISL_GetViewProperty(to, layer, DOC_VIEW_VISIBLE), 0);
    EXPECT_EQ(ISL_GetViewProperty(to, layer, DOC_VIEW_COLOUR), 0x0000FF);
    EXPECT_EQ(g_windows[to].page, page);
    // The target keeps its own transform.
    EXPECT_NE(ISL_GetViewProperty(to, page, DOC_VIEW_TRANSFORM), ISL_GetViewProperty(from, page, DOC_VIEW_TRANSFORM));

    // Into the default state: the next window starts from it, in scale mode 8.
    EXPECT_EQ(DOC_CopyViews(doc, from, nullptr), 0);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_INVERT), 1);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_SCALE_MODE), 8);
    EXPECT_EQ(DOC_CopyViews(doc, from, from), -1);
    EXPECT_EQ(DOC_CopyViews(to, from, nullptr), -1);
}

TEST_F(DisplayTest, PenMapTablesAreHeldOnce) {
    OBJ_Object* doc = own(DOC_CreateNewDocument("d"));
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_EQ(insert(doc, doc, page), 0);
    OBJ_Object* table = OBJ_CreateObjectTrace(OBJ_TYPE_PENMAP, OBJ_CREATE_COUNTED, 8, nullptr, VX_HERE);
    ASSERT_EQ(DOC_AttachPenMappingTable(doc, table), 0);
    EXPECT_EQ(refs(table), 2);
    ASSERT_EQ(DOC_AttachPenMappingTable(doc, table), 0);
    EXPECT_EQ(refs(table), 2);
    EXPECT_EQ(DOC_AttachPenMappingTable(page, table), -1);
    ASSERT_EQ(DOC_AttachPenMappingTable(doc, nullptr), 0);
    EXPECT_EQ(refs(table), 1);
    destroy(table);

    uint32_t pens[256];
    int32_t found = 7;
    pens[3] = 1;
    OBJ_Object* l = readyLayer(page, 3);
    set(l, DOC_PROP_FORMAT, 0x8080000);
    // Without the element library nothing marks pens, but the table is cleared and the
    // layer counts as found.
    EXPECT_EQ(DOC_EnumeratePens(doc, pens, &found), 0);
    EXPECT_EQ(pens[3], 0u);
    EXPECT_EQ(found, 1);
}

} // namespace

TEST_F(DisplayTest, ThreeDRecordAndDefaultColourReachTheLayers) {
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* raster = rasterLayer(page, 100, 100, 200);
    OBJ_Object* vector = readyLayer(page, 2);
    ASSERT_NE(DOC_NewView(nullptr, page), nullptr);
    OBJ_Object* win = window();
    ASSERT_NE(DOC_NewView(win, page), nullptr);
    for (OBJ_Object* l : {raster, vector}) ASSERT_NE(DOC_NewView(win, l), nullptr);
    vx::doc::PageView* p = viewOf(win, page);
    ASSERT_NE(p, nullptr);

    // Not shown in 3D: nothing to copy.
    p->mode3D = 0;
    EXPECT_EQ(DOC_Set(page, DOC_SET_3D_MAPS, VXLPARAM(win), 0), -1);
    EXPECT_EQ(vx::doc::layerDesc(vx::doc::exactDescriptor(win, raster))->view3D, nullptr);

    // In 3D every layer gets the page's record, by the selector and with the maps.
    p->mode3D = 1;
    for (size_t i = 0; i < vx::doc::kView3DBytes; i++) p->view3D[i] = uint8_t(i * 7);
    ASSERT_EQ(DOC_Set(page, DOC_SET_3D_MAPS, VXLPARAM(win), 0), 0);
    for (OBJ_Object* l : {raster, vector}) {
        const uint8_t* got = vx::doc::layerDesc(vx::doc::exactDescriptor(win, l))->view3D;
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(memcmp(got, p->view3D, vx::doc::kView3DBytes), 0);
    }
    p->view3D[5] ^= 0xFF;
    ASSERT_EQ(DOC_Set(page, DOC_SET_MAPS, VXLPARAM(win), 0), 0);
    EXPECT_EQ(vx::doc::layerDesc(vx::doc::exactDescriptor(win, vector))->view3D[5], p->view3D[5]);

    // The default colour goes into the layer's own colour map; a layer without one and a
    // page are left alone.
    EXPECT_EQ(DOC_Set(raster, DOC_SET_DEFAULT_COLOUR, 5, 0), 0);
    EXPECT_EQ(static_cast<SEL_CLOR*>(vx::doc::layerRec(raster)->colourMap)->defaultPalette, 5);
    vx::doc::LayerRecord* v = vx::doc::layerRec(vector);
    void* keep = v->colourMap;
    v->colourMap = nullptr;
    EXPECT_EQ(DOC_Set(vector, DOC_SET_DEFAULT_COLOUR, 5, 0), 0);
    v->colourMap = keep;
    EXPECT_EQ(DOC_Set(page, DOC_SET_DEFAULT_COLOUR, 5, 0), 0);
}

namespace {

// The text greeking threshold rides in the display record beside the grey threshold, not in
// it: there it turned every colour but near black into paper when a page went to one bit.
TEST_F(DisplayTest, TheGreekingThresholdLeavesTheGreyThresholdAlone) {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    const int32_t kept = sys->textGreekingThreshold;
    sys->textGreekingThreshold = 5;
    OBJ_Object* doc = own(DOC_CreateNewDocument("d"));
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_EQ(insert(doc, doc, page), 0);
    readyLayer(page, 2);
    OBJ_Object* win = window();
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(win, page, DOC_VIEW_DISPLAY_PARAMS));
    sys->textGreekingThreshold = kept;
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(dsp->greyThreshold, 128);
    EXPECT_EQ(dsp->textGreekingThreshold, 5);
}

} // namespace
