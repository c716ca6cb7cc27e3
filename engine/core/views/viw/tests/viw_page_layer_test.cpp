// The page and layer commands through the command door on a window over a 3-page G4 TIFF:
// a recording engine-API client, a dialog library answering from a script and a scanner
// that writes a G4 TIFF.
#include "viw_page_layer_fixture.h"

#include <dlfcn.h>

#include <fstream>

#include "vx/isl_edit_data.h"
#include "os/clock.h"
#include "os/folders.h"
#include "os/module.h"
#include "os/profile.h"
#include "vx/csl_handlers.h"
#include "vx/dlg.h"
#include "vx/edt.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/irpt.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/tfl.h"

namespace viwtest {
namespace {

// Stands in for both tool command entries; its 1 means the command was left alone, so the door has
// to report it as not handled.
int32_t NotTaken(OBJ_Object*, OBJ_Object*, int32_t) { return 1; }
// Lets the tool through the permission check, so that the command gets as far as the tool entries.
int32_t Permitted(OBJ_Object*, OBJ_Object*, OBJ_Object*, int32_t, int32_t) { return 1; }
// Records the factors without touching any element, so the layer keeps its extent between cases.
void RecordScale(OBJ_Object*, int32_t, int32_t, double sx, double sy) { g_heard.scales.push_back({sx, sy}); }
void RecordMove(OBJ_Object*, int32_t dx, int32_t dy) { g_heard.moves.push_back({dx, dy}); }

// The inserted page makes four pages in all, and the later steps count on that: the last page is 4
// and the first is the new one, not the page the window opened on.
TEST_F(PageLayerTest, NewPagesAndMovesBetweenPages) {
    OBJ_Object* docwin = ShowThree("pages");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* first = PageOf(docwin);
    ASSERT_EQ(Pages(first), 3);
    // "Before" on the first page: the new page is page 1, shown, with one notice.
    ASSERT_EQ(CSU_DoCommand(1176, 0, docwin, first, 0, 0), 0);
    ASSERT_EQ(g_heard.newPages.size(), 1u);
    OBJ_Object* made = g_heard.newPages[0];
    EXPECT_EQ(Pages(first), 4);
    EXPECT_EQ(PageAt(first, 1), made);
    EXPECT_EQ(PageOf(docwin), made);
    ExpectWindowIsRender(docwin);

    // "Next" on the last page answers -1 and keeps the tool; the move itself beeps.
    ASSERT_EQ(CSU_DoCommand(1191, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(PageOf(docwin), PageAt(first, 4));
    // A tool is set so that the refused move can be seen to leave it alone; the successful move at
    // the end resets it to 0.
    VIW_SetCurrentTool(docwin, 1237);
    const size_t beeps = Beeps();
    EXPECT_EQ(CSU_DoCommand(1190, 0, docwin, nullptr, 0, 0), -1);
    EXPECT_EQ(CSL_PageGoto(docwin, -3), nullptr);
    // The two refused calls add a single beep between them.
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 1237);
    EXPECT_EQ(PageOf(docwin), PageAt(first, 4));

    // A go-to during a gesture is refused.
    vx::views::Docwin(docwin)->buildArea->gesture = 1;
    EXPECT_EQ(CSU_DoCommand(1188, 0, docwin, nullptr, 0, 0), -1);
    EXPECT_EQ(PageOf(docwin), PageAt(first, 4));
    // The gesture has to end here, or the next go-to would be refused as well.
    vx::views::Docwin(docwin)->buildArea->gesture = 0;
    EXPECT_EQ(CSU_DoCommand(1188, 0, docwin, nullptr, 0, 0), 0);
    // The first page is now the one inserted at the start of the test.
    EXPECT_EQ(PageOf(docwin), made);
    EXPECT_EQ(g_heard.notices.back(), "change page");
    EXPECT_EQ(VIW_GetCurrentTool(docwin), 0) << "a page without a current layer has no tool";
}

// New and imported pages at the start, before, after and at the end, from the second of
// three pages: the new page lands there, is shown and announced once, the others keep
// their order.
TEST_F(PageLayerTest, NewAndImportedPagesLandWhereTheirCommandSays) {
    // Made once and imported in four of the cases; each case opens its own document.
    const std::string imported = G4("imported", 1);
    struct Case {
        int32_t id, position;
    };
    // The first four commands make an empty page, the last four import one. With page 2 current,
    // "before" takes position 2 and pushes the current page to 3, "after" takes 3, and the end is
    // 4 because the document had three pages.
    const Case cases[] = {{1175, 1}, {1176, 2}, {1177, 3}, {1178, 4}, {1179, 1}, {1180, 2}, {1181, 3}, {1182, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        OBJ_Object* docwin = ShowThree("at" + std::to_string(c.id));
        ASSERT_NE(docwin, nullptr);
        OBJ_Object* first = PageOf(docwin);
        ASSERT_NE(CSL_PageGoto(docwin, 2), nullptr);
        OBJ_Object* current = PageOf(docwin);
        // The old order by object, so that the comparison below notices a page that was swapped as
        // well as one that was lost.
        std::vector<OBJ_Object*> before;
        for (int32_t n = 1; n <= 3; n++) before.push_back(PageAt(first, n));
        // SetUp clears the record once per test, but this loop runs eight commands in one test;
        // without this the count of one would fail from the second case on.
        g_heard.newPages.clear();
        g_heard.open = {imported};
        g_heard.asMultipage = 0;
        ASSERT_EQ(CSU_DoCommand(c.id, 0, docwin, current, 0, 0), 0);
        g_heard.open.clear();
        ASSERT_EQ(Pages(first), 4);
        ASSERT_EQ(g_heard.newPages.size(), 1u);
        OBJ_Object* made = g_heard.newPages[0];
        EXPECT_EQ(PageAt(first, c.position), made);
        EXPECT_EQ(PageOf(docwin), made);
        std::vector<OBJ_Object*> others;
        // Walks all four positions and leaves out the new page; what remains must equal the three
        // remembered pages in their order.
        for (int32_t n = 1; n <= 4; n++)
            if (PageAt(first, n) != made) others.push_back(PageAt(first, n));
        EXPECT_EQ(others, before);
    }
}

TEST_F(PageLayerTest, ImportsTakeTheChosenFilesAndACancelImportsNothing) {
    OBJ_Object* docwin = ShowThree("import");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* first = PageOf(docwin);
    const std::vector<std::string> files{G4("a", 1), G4("b", 1), G4("c", 1)};
    // The workers: the first object, or the list of all.
    std::vector<const char*> names;
    // The pointers refer to the strings in files, which therefore must not change or go away while
    // names is in use.
    for (const auto& f : files) names.push_back(f.c_str());
    // The null ends the list; the workers get no count.
    names.push_back(nullptr);
    OBJ_Object* one = nullptr;
    // All three files are imported here too; it is only the answer that is limited to the first
    // page made.
    ASSERT_EQ(CSL_PageImport(first, nullptr, first, names.data(), 0, &one), 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(one, VX_HERE), OBJ_TYPE_PAGE);
    OBJ_Object* all = nullptr;
    ASSERT_EQ(CSL_PageImports(first, nullptr, first, names.data(), 0, &all), 0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(OBJ_ListGetCountTrace(all, VX_HERE), 3);
    // Destroying the list leaves its pages in the document, as the count below shows.
    OBJ_DestroyObjectTrace(all, VX_HERE);
    // Three pages at the start and three from each of the two calls.
    EXPECT_EQ(Pages(first), 9);

    // The command with the multipage option: one section of three pages at the end.
    g_heard.open = files;
    g_heard.asMultipage = 1;
    // 9 pages and 3 more make 12. The section counts as one new page for the client, and the
    // window shows its first page, which is page 10.
    ASSERT_EQ(CSU_DoCommand(1182, 0, docwin, first, 0, 0), 0);
    EXPECT_EQ(Pages(first), 12);
    ASSERT_EQ(g_heard.newPages.size(), 1u);
    EXPECT_EQ(PageOf(docwin), g_heard.newPages[0]);
    EXPECT_EQ(PageOf(docwin), PageAt(first, 10));
    g_heard.open.clear();
    // An empty script is a cancelled dialog: the command answers -1 and adds no page.
    EXPECT_EQ(CSU_DoCommand(1181, 0, docwin, nullptr, 0, 0), -1);
    EXPECT_EQ(Pages(first), 12);
}

// The scanned file is the page's source, not a temporary to clear away after the scan. Its layer
// data can leave memory later, so the file has to stay on disk for as long as the page reads from
// it.
TEST_F(PageLayerTest, AScannedPageKeepsItsFileUntilNoPageNamesIt) {
    OBJ_Object* docwin = ShowThree("scan");
    ASSERT_NE(docwin, nullptr);
    g_heard.scanFrom = G4("source", 1);
    g_heard.scanned = dir_ + "/scanned.tif";
    ASSERT_EQ(CSU_DoCommand(1201, 0, docwin, nullptr, 0, 0), 0);
    OBJ_Object* page = PageOf(docwin);
    ASSERT_EQ(g_heard.newPages.size(), 1u);
    EXPECT_EQ(page, g_heard.newPages[0]);
    // The scan was made with page 1 shown and landed behind it, which makes it page 2.
    EXPECT_EQ(page, PageAt(page, 2));
    EXPECT_TRUE(std::filesystem::exists(g_heard.scanned)) << "the page still reads from it";
    ExpectWindowIsRender(docwin);

    // Shown longest ago when "Unload Max" is reached, the page goes from memory, and comes back.
    system_->unloadMax = 2;
    // The clock moves before each change of page so that the times differ. The scanned page is
    // shown first, then page 1, then the last page; with a limit of 2 the scanned page is the
    // oldest and has to go.
    os::clock::Advance(2000);
    ASSERT_EQ(CSU_DoCommand(1188, 0, docwin, nullptr, 0, 0), 0);
    os::clock::Advance(2000);
    ASSERT_EQ(CSU_DoCommand(1191, 0, docwin, nullptr, 0, 0), 0);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT), 0) << "unloaded";
    system_->unloadMax = 0;
    ASSERT_NE(CSL_PageGoto(docwin, 3), nullptr);
    EXPECT_NE(ISL_GetProperty(OBJ_GetFirstChildTrace(PageOf(docwin), VX_HERE), DOC_PROP_DATA_PRESENT), 0);
    ExpectWindowIsRender(docwin);
    EXPECT_TRUE(std::filesystem::exists(g_heard.scanned));
}

// The option is read from the settings file, so the test writes it there before the scan. It then
// checks that the new page takes over the old one's format, name and save name.
TEST_F(PageLayerTest, AScanReplacingAPageKeepsItsNameAndFormatWhenAsked) {
    FLR_FileSpec ini{};
    int32_t exists = 0;
    ASSERT_EQ(CFG_GetFileName(&ini, &exists), 0);
    // The settings folder need not exist yet in the test's surroundings, and the profile write
    // needs it.
    std::filesystem::create_directories(ini.folder);
    ASSERT_TRUE(os::profile::WriteString(std::string(ini.folder) + "/" + ini.name, "Scan",
                                         "Keep File Name on Page Replace", "1"));
    OBJ_Object* docwin = ShowThree("replace");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* old = PageOf(docwin);
    const VXLPARAM format = ISL_GetProperty(old, DOC_PROP_FORMAT);
    // Copied into a string because the property returns a pointer, and the page it was asked of is
    // about to be replaced.
    const std::string name = reinterpret_cast<const char*>(ISL_GetProperty(old, DOC_PROP_NAME));
    g_heard.scanFrom = G4("source", 1);
    g_heard.scanned = dir_ + "/scan2.tif";
    ASSERT_EQ(CSU_DoCommand(1199, 0, docwin, old, 0, 0), 0);
    OBJ_Object* now = PageOf(docwin);
    // A new object takes the old page's place: still three pages, with the new one at position 1.
    ASSERT_NE(now, old);
    EXPECT_EQ(Pages(now), 3);
    EXPECT_EQ(PageAt(now, 1), now);
    EXPECT_EQ(ISL_GetProperty(now, DOC_PROP_FORMAT), format);
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(now, DOC_PROP_NAME)), name.c_str());
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(now, DOC_PROP_SAVE_NAME)), name.c_str());
}

TEST_F(PageLayerTest, AMultiPageFileSpreadsOverTheDocumentsPages) {
    OBJ_Object* doc = Open(G4("five", 5));
    ASSERT_NE(doc, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    ClientSize(WindowOf(docwin), 400, 300);
    win::PumpMessages();
    // The window shows page 2 on purpose. The file still starts at page 1 of the document, which
    // the checks below tell apart from starting at the shown page.
    ASSERT_NE(CSL_PageGoto(docwin, 2), nullptr);
    OBJ_Object* shown = PageOf(docwin);
    OBJ_Object* storage = StorageOf(G4("overlay", 5));
    ASSERT_NE(storage, nullptr);
    OBJ_Object* made = CSL_MultiPageLayerImport(docwin, shown, storage, 2, nullptr, 0);
    // The test's own reference to the storage; the layers made from it are still examined after
    // this.
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    ASSERT_NE(made, nullptr);
    // The answer is the layer made on the first page, not the one on the page shown.
    EXPECT_EQ(made, LastLayer(PageAt(shown, 1)));
    for (int32_t k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        // Page positions count from 1 and page indexes from 0, so index 0 of the file belongs to
        // page 1 and index 4 to page 5.
        OBJ_Object* page = PageAt(shown, k + 1);
        // The page's own raster and the one layer added to it.
        EXPECT_EQ(Layers(page), 2);
        EXPECT_EQ(ISL_GetProperty(LastLayer(page), DOC_PROP_PAGE_INDEX), k);
        EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PAGE_INDEX), k) << "the page's own index stays";
    }
    EXPECT_EQ(PageOf(docwin), shown);
}

TEST_F(PageLayerTest, PlacementModesMoveStretchOrScaleAVectorLayer) {
    OBJ_Object* docwin = ShowThree("place");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // Kind 3 gives a layer of elements, which can be scaled and turned, unlike the raster beneath
    // it.
    OBJ_Object* vector = CSL_NewLayer(docwin, page, 3);
    ASSERT_NE(vector, nullptr);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, vector, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    // The recorders replace the element functions, so the test sees the moves and factors asked
    // for without needing any element on the layer.
    vx::later::Elements e{};
    e.scaleElements = RecordScale;
    e.moveElements = RecordMove;
    vx::later::Set(e);
    // The target is 2 times as wide and 4 times as high. Mode 1 moves without scaling, mode 2
    // stretches each axis by its own factor, and mode 3 keeps the proportions with the smaller
    // factor, 2, on both.
    const struct {
        int32_t mode;
        bool scaled;
        double sx, sy;
    } kCases[] = {{1, false, 0, 0}, {2, true, 2, 4}, {3, true, 2, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        // The fields run x1, x2, y1, y2, so this is 100 wide and 50 high. It is set again for each
        // mode so that all of them start from the same place.
        MPL_Rect extent{100, 200, 300, 350};
        ASSERT_EQ(MPL_SetCOMPlocPAGE(&extent, map), 0);
        MPL_Rect got{};
        ASSERT_EQ(MPL_GetMER(&got, map), 0);
        // The target below is built from the extent as the map reports it, which need not be the
        // numbers that were set.
        const int32_t w = got.x2 - got.x1, h = got.y2 - got.y1;
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        g_heard.scales.clear(), g_heard.moves.clear();
        // A rectangle twice as wide and four times as high.
        MPL_Rect into{got.x1 + 50, got.x1 + 50 + 2 * w, got.y1 + 40, got.y1 + 40 + 4 * h};
        ASSERT_EQ(vx::views::PlaceLayer(vector, &into, c.mode), 0);
        ASSERT_EQ(g_heard.moves.size(), 1u);
        // The target lies to the right, so the horizontal move is positive. For the vertical one
        // the test asks just that there is a move, not its direction.
        EXPECT_GT(g_heard.moves[0].first, 0);
        EXPECT_NE(g_heard.moves[0].second, 0);
        ASSERT_EQ(g_heard.scales.size(), c.scaled ? 1u : 0u);
        if (c.scaled) {
            // Work units round the rectangles: within a thousandth.
            EXPECT_NEAR(g_heard.scales[0].first, c.sx, c.sx / 1000);
            EXPECT_NEAR(g_heard.scales[0].second, c.sy, c.sy / 1000);
        }
    }
    // A valid rectangle, so the refusal below comes from the mode alone.
    MPL_Rect into{0, 1, 0, 1};
    EXPECT_EQ(vx::views::PlaceLayer(vector, &into, 4), -1) << "no such mode";
    // A raster layer is not turned.
    const MPL_Point centre{10, 10};
    EXPECT_EQ(CSL_LayerRotation(OBJ_GetFirstChildTrace(page, VX_HERE), &centre, 900), -1);
    EXPECT_EQ(CSL_LayerRotation(vector, &centre, 900), 0);
}

TEST_F(PageLayerTest, AFileOfNoKnownFormatMakesNoLayer) {
    OBJ_Object* docwin = ShowThree("unknown");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const std::string junk = dir_ + "/junk.bin";
    {
        // The inner block closes the stream, so all 512 bytes are in the file before the import
        // reads it.
        std::ofstream f(junk, std::ios::binary);
        for (int i = 0; i < 512; i++) f.put(char((i * 7919 + 13) & 0xFF));
    }
    OBJ_Object* storage = StorageOf(junk);
    const int32_t before = Layers(page);
    // In quiet mode the error would not be shown as a message box, and the journal would have
    // nothing to count.
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_QUIET);
    const size_t boxes = os::journal::Of("messagebox").size();
    EXPECT_EQ(CSL_LayerImport(docwin, page, storage, 2, nullptr, 0), nullptr);
    MSG_ChangeMode(MSG_MODE_QUIET);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    EXPECT_EQ(Layers(page), before);
    EXPECT_GT(os::journal::Of("messagebox").size(), boxes) << "error 1320 shown";
}

// Covers the fallback of a refused layer kind, then moves a raster layer while a second window
// shows another page of the document. The moved page has to be drawn again and the other window
// has to keep its pixels.
TEST_F(PageLayerTest, NewLayerCommandsAndLayerMoves) {
    OBJ_Object* docwin = ShowThree("layers");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // A full-edit layer the configuration refuses gives a redline layer, announced.
    CommandData* fullEdit = CSL_GetCommandData(1208);
    ASSERT_NE(fullEdit, nullptr);
    // Makes the full-edit command unavailable, as a configuration would.
    fullEdit->flags &= ~CSL_CMD_AVAILABLE;
    ASSERT_EQ(CSU_DoCommand(1205, 0, docwin, page, 0, 0), 0);
    // The command record is shared, so the flag goes back before any other command looks at it.
    fullEdit->flags |= CSL_CMD_AVAILABLE;
    ASSERT_EQ(g_heard.newLayers.size(), 1u);
    EXPECT_EQ(ISL_GetProperty(g_heard.newLayers[0], DOC_PROP_LAYER_KIND), 7);
    EXPECT_EQ(LastLayer(page), g_heard.newLayers[0]);
    // The new layer also becomes the window's active edit layer.
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER), VXLPARAM(g_heard.newLayers[0]));

    // A second window on another page of the same document.
    OBJ_Object* other = CSL_WindowDuplicateDefault(docwin, page);
    ASSERT_NE(other, nullptr);
    // The copy goes to page 2, so a change on page 1 should not reach it.
    ASSERT_NE(CSL_PageGoto(other, 2), nullptr);
    win::PumpMessages();
    const Pixels otherBefore = WindowPixels(WindowOf(other));

    OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
    // The map stays the layer's own: after the move the same pointer is read again and gives the
    // new place.
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP));
    MPL_Rect before{}, after{};
    ASSERT_EQ(MPL_GetMER(&before, map), 0);
    // Runs the pending paints first; otherwise the picture taken next might still change for
    // reasons other than the move.
    win::PumpMessages();
    const Pixels shownBefore = WindowPixels(WindowOf(docwin));
    // Six page units to a pixel of the 200 dpi raster: the move stays on its pixels.
    ASSERT_EQ(CSU_LayerMoveByDelta(raster, 60, -30), 0);
    ASSERT_EQ(MPL_GetMER(&after, map), 0);
    // At six units to a pixel, 60 units are 10 pixels and 30 units are 5. Both edges of an axis
    // shift by the same amount, so the size stays.
    EXPECT_EQ(after.x1, before.x1 + 60);
    EXPECT_EQ(after.x2, before.x2 + 60);
    EXPECT_EQ(after.y1, before.y1 - 30);
    EXPECT_EQ(after.y2, before.y2 - 30);
    win::PumpMessages();
    // This has to come before ExpectWindowIsRender, which forces a repaint and would hide a move
    // that did not cause one by itself.
    EXPECT_FALSE(WindowPixels(WindowOf(docwin)) == shownBefore);
    ExpectWindowIsRender(docwin);
    EXPECT_TRUE(WindowPixels(WindowOf(other)) == otherBefore);
}

TEST_F(PageLayerTest, AColourTheWindowsPaletteLacksRebuildsIt) {
    // An 8-bit screen: the window paints through palettes.
    bmp::PaletteEntry grey[256];
    // A grey ramp, with all three parts of each entry equal, so no entry can match a real colour.
    for (int i = 0; i < 256; i++) grey[i] = bmp::PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    bmp::SetScreenFormat(8, grey, 256);
    // The screen format is global. The destructor puts 32 bits back even when a failed ASSERT
    // leaves the test early.
    struct Restore {
        ~Restore() { bmp::SetScreenFormat(32, nullptr, 0); }
    } restore;
    OBJ_Object* docwin = ShowThree("colour");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* layer = CSL_NewLayer(docwin, page, 3);
    ASSERT_NE(layer, nullptr);
    // Painted once first, so the palettes already exist, without the orange, when it is looked up.
    win::InvalidateRect(WindowOf(docwin), nullptr, false);
    win::PumpMessages();
    constexpr uint32_t kOrange = 0x0040A0F0;
    // 0 says that the window's palettes lack the colour. This shows that the 1 at the end comes
    // from setting the layer's colour and was not true from the start.
    ASSERT_EQ(DOC_Validate(layer, 17, VXLPARAM(docwin), kOrange), 0);
    ASSERT_EQ(CSU_LayerSetColour(docwin, page, layer, kOrange), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, layer, DOC_VIEW_COLOUR), VXLPARAM(kOrange));
    win::PumpMessages();
    EXPECT_EQ(DOC_Validate(layer, 17, VXLPARAM(docwin), kOrange), 1) << "the palettes were built again";
}

// A page of one-bit scans alone takes layer colours (the ink's display colour); a page of
// a colour raster alone does not.
TEST_F(PageLayerTest, AOneBitRasterTakesALayerColourAColourRasterDoesNot) {
    OBJ_Object* docwin = ShowThree("ink");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // The raster has to be the page's sole layer, since a second one could take the colour in its
    // place.
    ASSERT_EQ(Layers(page), 1);
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
    // Bit 0 of the answer is the enabled state; the other bits are masked off.
    EXPECT_EQ(CSL_CheckCommandEnabling(docwin, page, 1215, 51) & 1, 1);
    ASSERT_EQ(CSU_LayerSetColour(docwin, page, raster, 0xFF0000), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, raster, DOC_VIEW_COLOUR), VXLPARAM(0xFF0000));
    const std::string rgb = dir_ + "/rgb.tif";
    // Forced to TrueColor at 8 bits so that the file is a colour raster and not a one-bit scan.
    ASSERT_EQ(rastertest::Run({"convert", "-size", "300x200", "gradient:red-blue", "-depth", "8", "-type", "TrueColor", rgb}), 0);
    OBJ_Object* colour = Show(rgb);
    ASSERT_NE(colour, nullptr);
    OBJ_Object* cpage = PageOf(colour);
    ASSERT_EQ(Layers(cpage), 1);
    OBJ_Object* craster = OBJ_GetFirstChildTrace(cpage, VX_HERE);
    EXPECT_EQ(CSL_CheckCommandEnabling(colour, cpage, 1215, 51) & 1, 0);
    // The worker refuses by itself, so a caller that skips the enabling check gets -1 as well.
    EXPECT_EQ(CSU_LayerSetColour(colour, cpage, craster, 0xFF0000), -1);
}

TEST_F(PageLayerTest, ALayerExportWritesAFileTiffinfoReads) {
    if (!rastertest::Have("/usr/bin/tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    OBJ_Object* docwin = ShowThree("export");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // The layer comes from the scripted selection dialog, not from the command's arguments.
    g_heard.layerChoice = OBJ_GetFirstChildTrace(page, VX_HERE);
    const std::string out = dir_ + "/exported.tif";
    g_heard.saveTarget = StorageOf(out);
    ListWritableFormats();
    ASSERT_EQ(CSL_CheckCommandEnabling(docwin, page, 1212, 51) & 1, 1);
    ASSERT_EQ(CSU_DoCommand(1212, 0, docwin, page, 0, 0), 0);
    // Gives up the test's reference; the save dialog took one of its own for the document.
    OBJ_DestroyObjectTrace(g_heard.saveTarget, VX_HERE);
    ASSERT_TRUE(std::filesystem::exists(out));
    // An outside reader has to accept the file, which says more than its mere existence.
    EXPECT_EQ(rastertest::Run({"tiffinfo", out}), 0);
    g_heard.layerChoice = nullptr;
    EXPECT_EQ(CSU_DoCommand(1212, 0, docwin, page, 0, 0), -1) << "no layer chosen";
}

TEST_F(PageLayerTest, ToolFillsSnapsToolCommandsAndWindowNumbers) {
    if (!InstallElements()) GTEST_SKIP() << "element library missing";
    OBJ_Object* docwin = ShowThree("tools");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* layer = CSL_NewLayer(docwin, page, 3);
    ASSERT_NE(layer, nullptr);
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    ASSERT_NE(d, nullptr);
    // The upper bits are filled with a pattern so that a write of the whole word would show.
    d->defaults.polygon.fill = 0xABCD0001u;
    VIW_SetCurrentTool(docwin, 1242);
    // The command changes the fill of the current tool, 1242, on the layer just made: the low
    // digit goes from 1 to 4 and the rest, 0xABCD000, stays.
    ASSERT_EQ(CSU_DoCommand(1281, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(d->defaults.polygon.fill, 0xABCD0004u) << "only the low four bits change";
    // The worker takes the tool and the fill command directly and does not depend on the current
    // tool; 1278 gives a low digit of 2.
    EXPECT_EQ(CSL_SetToolFillstyle(docwin, layer, 1242, 1278), 0);
    EXPECT_EQ(d->defaults.polygon.fill, 0xABCD0002u);
    EXPECT_EQ(CSL_SetToolFillstyle(docwin, layer, 1240, 1278), -1) << "a tool without a fill";
    EXPECT_EQ(CSL_SetToolFillstyle(docwin, layer, 1242, 1279), -1) << "no such fill";

    // Snap switches invert the words of the page's view settings.
    auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(dsp, nullptr);
    // The starting values are read, not assumed, so the checks hold whichever way the switches
    // stand.
    const int32_t grid = dsp->more[EDT_DSP_SNAP_GRID], ortho = dsp->more[EDT_DSP_SNAP_ORTHO];
    // The switches read as checked while their words are on.
    auto checked = [&](int32_t id) { return (CSL_CheckCommandFeasibility(id, docwin, page) & 2) != 0; };
    EXPECT_EQ(checked(1169), grid != 0);
    ASSERT_EQ(CSU_DoCommand(1169, 0, docwin, page, 0, 0), 0);
    // The word becomes exactly 0 or 1, whatever non-zero value stood for on before.
    EXPECT_EQ(dsp->more[EDT_DSP_SNAP_GRID], grid ? 0 : 1);
    // The two snap switches are independent: changing one leaves the other's word alone.
    EXPECT_EQ(dsp->more[EDT_DSP_SNAP_ORTHO], ortho);
    EXPECT_EQ(checked(1169), grid == 0);
    EXPECT_EQ(checked(1168), ortho != 0);
    ASSERT_EQ(CSU_DoCommand(1168, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(dsp->more[EDT_DSP_SNAP_ORTHO], ortho ? 0 : 1);
    EXPECT_EQ(checked(1168), ortho == 0);
    const bool shown = dsp->more[EDT_DSP_GRID_DISPLAY] != 0;
    EXPECT_EQ(checked(1173), shown);
    // This check compares on and off, not the exact word, unlike the two snap switches above.
    ASSERT_EQ(CSU_DoCommand(1173, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(dsp->more[EDT_DSP_GRID_DISPLAY] != 0, !shown);
    EXPECT_EQ(checked(1173), !shown);

    // A tool command the view manager and the tools leave.
    {
        // Bound to row 43 just for this block. All the tool entries it offers either decline or
        // permit, so the command finds no taker.
        Library tools(43, "VX_toolscript.dll",
                      std::vector<std::pair<const char*, void*>>{{"iVVM_ToolCommand", reinterpret_cast<void*>(&NotTaken)},
                                                                 {"iEDT_ToolCommand", reinterpret_cast<void*>(&NotTaken)},
                                                                 {"iEDT_CheckPermsByTool", reinterpret_cast<void*>(&Permitted)}});
        vx::imh::ResetStubModules();  // the window's activation selected a tool through the real library
        EXPECT_EQ(CSU_DoCommand(1237, 0, docwin, page, 0, 0), CSU_NOT_HANDLED);
    }
    // The binder is gone but the row still names its module, so the table is cleared before
    // anything else calls through it.
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();

    // Window numbers of a document shown once: 1 and 2, then 3.
    ASSERT_EQ(vx::views::Docwin(docwin)->windowNumber, 0);
    // A document's only window has number 0. The second window makes the first one 1 and takes 2
    // itself.
    OBJ_Object* second = CSL_WindowDuplicateDefault(docwin, page);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vx::views::Docwin(docwin)->windowNumber, 1);
    EXPECT_EQ(vx::views::Docwin(second)->windowNumber, 2);
    // Copied from the second window, yet the number follows the document's count, not the window
    // copied.
    OBJ_Object* third = CSL_WindowDuplicateCopyView(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(vx::views::Docwin(third)->windowNumber, 3);
    EXPECT_EQ(vx::views::Docwin(docwin)->windowNumber, 1);
}

// A new window through the command door: VIEW_NEW and VIEW_NEW_DUPLICATE copy the view
// (the second page shown), VIEW_NEW_DEFAULT opens on the first page.
TEST_F(PageLayerTest, NewViewCommandsCopyTheViewOrTakeTheDefault) {
    OBJ_Object* docwin = ShowThree("newview");
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* first = PageOf(docwin);
    // Moves to page 2 so that a copied view and a default view can be told apart by the page they
    // show.
    ASSERT_EQ(CSU_DoCommand(1190, 0, docwin, nullptr, 0, 0), 0);
    OBJ_Object* second = PageOf(docwin);
    ASSERT_EQ(second, PageAt(first, 2));
    const struct {
        int32_t id;
        OBJ_Object* shown;
    } cases[] = {{1162, second}, {1164, second}, {1163, first}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(CSU_DoCommand(c.id, 0, docwin, second, 0, 0), 0);
        // The command activates the window it makes, and the test finds it that way.
        OBJ_Object* made = COM_GetActiveDocwin();
        ASSERT_NE(made, docwin);
        EXPECT_EQ(PageOf(made), c.shown);
    }
}

TEST_F(PageLayerTest, TheConfigurationSwitchTakesOnlyACompiledConfiguration) {
    FLR_FileSpec ini{};
    int32_t exists = 0;
    ASSERT_EQ(CFG_GetFileName(&ini, &exists), 0);
    // The folder may not exist yet, and the write below needs it.
    std::filesystem::create_directories(ini.folder);
    const std::string settings = std::string(ini.folder) + "/" + ini.name;
    ASSERT_TRUE(os::profile::WriteString(settings, "System", "Splash Screen", "0"));
    auto bytes = [&] {
        // Compared byte for byte, so any change to the settings shows, not just one to the
        // configuration's own entry.
        std::ifstream in(settings, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string kept = bytes();
    // A tagged file of another type.
    const std::string native = dir_ + "/other.tag";
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "other.tag");
    OBJ_Object* handle = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_CREATE, &handle), 0);
    ASSERT_EQ(TFL_WriteFileType(handle, 11, 1), 0);
    const int32_t id = 7;
    ASSERT_EQ(TFL_WriteTag(handle, 1, 3, 4, &id), 0);
    // Closed before its type is determined, so that the check reads a finished file.
    FLR_Close(handle);
    int32_t type = -1, result = 0;
    ASSERT_GE(TFL_DetermineFileType(&spec, &type, &result), 0);
    // 25 is the type a compiled configuration carries. Type 11 was written above, so the file is
    // tagged but of the wrong type.
    ASSERT_NE(type, 25);
    EXPECT_EQ(CSL_SystemSetCFGFilename(native.c_str()), -1);
    // Both entry points refuse the file with the same answer.
    EXPECT_EQ(CSU_SystemSetCFGFilename(native.c_str()), -1);
    EXPECT_EQ(bytes(), kept);
    const std::string text = dir_ + "/plain.txt";
    std::ofstream(text) << "plain";
    // -2 is for a file that is not tagged or not there; a tagged file of the wrong type gives -1.
    EXPECT_EQ(CSL_SystemSetCFGFilename(text.c_str()), -2);
    EXPECT_EQ(CSL_SystemSetCFGFilename((dir_ + "/missing.cfg").c_str()), -2);
    // No refusal above may have written to the settings.
    EXPECT_EQ(bytes(), kept);
}

// Three answers to tell apart: -2 when the user cancels the whole action, -1 when some window
// stays open, and 0 when all have closed.
TEST_F(PageLayerTest, CloseAllWindowsAsksAndHearsTheClient) {
    OBJ_Object* a = ShowThree("close1");
    OBJ_Object* b = ShowThree("close2");
    OBJ_Object* c = ShowThree("close3");
    ASSERT_TRUE(a && b && c);
    auto count = [&] {
        int32_t n = 0;
        // Counts the children that belong to a document window and passes over any other child of
        // the client area.
        for (VXHANDLE w = win::GetFirstChild(client_); w; w = win::GetNextSibling(w))
            n += vx::views::DocwinOfWindow(w) != nullptr;
        return n;
    };
    ASSERT_EQ(count(), 3);
    // Changes to lose, and the user cancels: nothing closes.
    DOC_Set(PageOf(a), DOC_SET_MODIFIED, 0, 0);
    // The question is asked outside quiet mode, where it takes the queued answer.
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_QUIET);
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    EXPECT_EQ(CSL_CloseAllWindows(1, 1, 1), -2);
    EXPECT_EQ(count(), 3);
    // Closing without saving: the vetoed window stays, the others go.
    g_heard.veto = b;
    // No means close without saving, so the changed document does not hold its window back.
    os::dialog::QueueAnswer(os::dialog::IDNO);
    EXPECT_EQ(CSL_CloseAllWindows(1, 1, 1), -1);
    MSG_ChangeMode(MSG_MODE_QUIET);
    // Pending window messages run first, so the count sees the windows as they are after the
    // closing.
    win::PumpMessages();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(vx::views::DocwinOfWindow(win::GetFirstChild(client_)), b);
}

TEST_F(PageLayerTest, RotateToPortraitOnAPortraitPageMakesNoPage) {
    const std::string tif = dir_ + "/portrait.tif";
    // 400 wide and 600 high, so the page is upright already.
    rastertest::Run({"convert", "-size", "400x600", "xc:white", "-fill", "black", "-draw", "rectangle 20,20 100,100",
                     "-monochrome", "-density", "200", "-compress", "Group4", tif});
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* made = nullptr;
    // Nothing to turn is a success: the answer is 0 while the slot for a new page stays null.
    EXPECT_EQ(CSU_DoCommand(1370, 0, docwin, page, VXLPARAM(&made), 0), 0);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(PageOf(docwin), page);
}

TEST_F(PageLayerTest, TheCommandReportIsWrittenAndShownButNothingIsStarted) {
    std::string path = os::folders::UserTemp();
    ASSERT_FALSE(path.empty());
    // The folder may come with or without its closing slash; the file name needs exactly one
    // before it.
    if (path.back() != '/') path += '/';
    path += "cmdrpt.txt";
    // A link planted at the report's fixed name is replaced, never written through.
    const std::string victim = dir_ + "/victim.txt";
    std::ofstream(victim) << "precious";
    // A link cannot be made where a file already exists, for instance a report from an earlier
    // run.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_QUIET);
    const size_t boxes = os::journal::Of("messagebox").size();
    ASSERT_EQ(CSU_DoCommand(1519, 0, nullptr, nullptr, 0, 0), 0);
    MSG_ChangeMode(MSG_MODE_QUIET);
    std::ifstream kept(victim);
    // The text at the far end of the link is unchanged, and the next check finds a plain file
    // where the link was.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The report lists the command that wrote it, which serves as a known entry to look for.
    EXPECT_NE(text.find("1519"), std::string::npos);
    const auto shown = os::journal::Of("messagebox");
    ASSERT_GT(shown.size(), boxes);
    // The box has to name the file's full path, since nothing opens the report for the user.
    EXPECT_NE(shown.back().text.find(path), std::string::npos);
    EXPECT_TRUE(os::journal::Of("spawn").empty());
}

// An engine API whose report writers each write one line naming their report into the
// storage they are given, and answer as told.
struct ApiReports {
    // One entry per call, so its length also tells how often a writer was asked.
    std::vector<int32_t> replaceFlags;
    int32_t answer = 0;
};
ApiReports g_reports;
// The flag is recorded before the storage is opened, so a failed opening still counts as a call.
// The told answer is returned after the report is complete, which lets a test have a written file
// and a failure together.
int32_t WriteApiReport(OBJ_Object* storage, int32_t replace, int32_t kind) {
    g_reports.replaceFlags.push_back(replace);
    OBJ_Object* h = IRPT_OpenStorage(storage, replace);
    if (!h) return -1;
    IRPT_WriteHeader(h, kind);
    IRPT_WriteLine(h, ("table of report " + std::to_string(kind)).c_str());
    IRPT_WriteFooter(h);
    FLR_Close(h);
    return g_reports.answer;
}
// The engine API's writers are not told which report they write, so each of these four fixes its
// command id for the shared body.
int32_t DdeReport(OBJ_Object* s, int32_t r) { return WriteApiReport(s, r, 1641); }
int32_t DdeCheck(OBJ_Object* s, int32_t r) { return WriteApiReport(s, r, 1642); }
int32_t ErrorReport(OBJ_Object* s, int32_t r) { return WriteApiReport(s, r, 1646); }
int32_t CapiReport(OBJ_Object* s, int32_t r) { return WriteApiReport(s, r, 1647); }

TEST_F(PageLayerTest, TheEngineApisReportsAreWrittenByItIntoTheirOwnFiles) {
    struct Row {
        int32_t id;
        const char* file;
    };
    // Each report has its own file in the user's temporary folder.
    const Row rows[] = {{1641, "ddecmds.txt"}, {1642, "ddecheck.txt"}, {1646, "apierr.txt"}, {1647, "capifns.txt"}};
    std::string temp = os::folders::UserTemp();
    if (!temp.empty() && temp.back() != '/') temp += '/';
    const auto lastBox = [] {
        const auto shown = os::journal::Of("messagebox");
        return shown.empty() ? std::string() : shown.back().text;
    };
    // Quiet mode is lifted just round the command, so that its message box reaches the journal.
    const auto run = [](int32_t id) {
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_QUIET);
        const int32_t r = CSU_DoCommand(id, 0, nullptr, nullptr, 0, 0);
        MSG_ChangeMode(MSG_MODE_QUIET);
        return r;
    };
    // Without the engine API there is no table to report: the report fails and says so.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // An old file is removed first; otherwise its existence would prove nothing about this
        // run.
        std::filesystem::remove(temp + row.file);
        EXPECT_EQ(run(row.id), -1);
        EXPECT_FALSE(std::filesystem::exists(temp + row.file));
        EXPECT_NE(lastBox().find("Failed"), std::string::npos) << lastBox();
    }
    vx::later::EngineApi api{};
    api.writeDDECommandReport = DdeReport;
    api.checkDDETableIntegrity = DdeCheck;
    api.writeApiErrorMessagesReport = ErrorReport;
    api.writeCAPIFunctionReport = CapiReport;
    vx::later::Set(api);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Also sets the answer back to 0, which the previous row left at -1 or at its default.
        g_reports = ApiReports{};
        const std::string path = temp + row.file;
        std::filesystem::remove(path);
        // With the engine API in place the same commands that failed above succeed.
        ASSERT_EQ(run(row.id), 0);
        EXPECT_EQ(g_reports.replaceFlags, std::vector<int32_t>{1}) << "written once, the file started anew";
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("table of report " + std::to_string(row.id)), std::string::npos) << text;
        EXPECT_NE(lastBox().find(path), std::string::npos) << "the user is told where the report went";
        // A table with a problem (the integrity check's -1) is the report's failure.
        g_reports.answer = -1;
        EXPECT_EQ(run(row.id), -1);
        // Disabled by a client: the writer is not asked.
        g_reports = ApiReports{};
        // The override is switched on for one run and off again before the record is checked, so
        // that it does not stay behind for other tests.
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(row.id, CSL_CMD_DISABLED, 1), 0);
        EXPECT_EQ(run(row.id), -1);
        ASSERT_EQ(CSL_APIOverrideCommandEnabling(row.id, CSL_CMD_DISABLED, 0), 0);
        EXPECT_TRUE(g_reports.replaceFlags.empty());
    }
}

TEST_F(PageLayerTest, TheDocumentReportDumpsTheActiveWindowsDocument) {
    OBJ_Object* docwin = ShowThree("dump");
    ASSERT_NE(docwin, nullptr);
    std::string path = os::folders::UserTemp();
    if (!path.empty() && path.back() != '/') path += '/';
    path += "docdump.txt";
    // Removed first, so the file found below comes from this command.
    std::filesystem::remove(path);
    ASSERT_EQ(CSU_DoCommand(1643, 0, docwin, PageOf(docwin), 0, 0), 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("dump"), std::string::npos) << "names the document";
    // Not a document: refused.
    EXPECT_EQ(CSU_DocReport(docwin), -1);
}

} // namespace
} // namespace viwtest
