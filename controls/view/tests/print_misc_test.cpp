// Printing members: the zoom modes they print at, the stamp switch put back on every path,
// the engine's refusals, printing with the stored settings without a print library; and the
// miscellaneous members: scroll bars, the view preferences scopes and the linked windows.
#include "view_window_fixture.h"
#include "os/clipboard.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"
#include "vx/isl.h"

namespace viewtest {

namespace {

// The tests swap the engine's print and scroll-bar entries for recorders, call the view's feature
// interfaces, and compare the recorded arguments and the return codes. Members that need no
// recorder, such as the clipboard copy, the preferences scopes and the linked windows, are checked
// by their effects. The stamp switch and the print settings live in the engine's shared defaults,
// so tests read the switch before and after a call, and the one that edits the print settings puts
// them back.
std::vector<std::vector<int32_t>> g_prints;
// Stores the arguments without the leading one, so the indexes are one lower than the parameter
// positions: copies is at 5 and scale at 8.
int32_t RecordPrint(uint32_t, int32_t type, int32_t dialog, int32_t range, int32_t first, int32_t last, int32_t copies,
                    int32_t mode, int32_t tile, int32_t scale, int32_t orientation, int32_t banner) {
    g_prints.push_back({type, dialog, range, first, last, copies, mode, tile, scale, orientation, banner});
    return 0;
}
// Starts at a value that is no switch setting, so a print that never reaches RecordStamp fails the
// comparison.
int32_t StampWhilePrinting = -99;
// Reads the switch at the moment the engine is asked to print, the only time a temporary change
// can be seen.
int32_t RecordStamp(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    StampWhilePrinting = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->print;
    return 0;
}
void* NoLibrary() { return nullptr; }
std::vector<std::vector<int32_t>> g_bars;
// Both bar recorders write to one list in the same three-number form, so a single comparison
// checks the order of calls and which entry was used.
int32_t RecordPageBars(uint32_t, uint32_t page, int32_t bars) {
    g_bars.push_back({int32_t(page), 0, bars});
    return 0;
}
int32_t RecordDocumentBars(uint32_t, int32_t bars) {
    g_bars.push_back({-1, 1, bars});
    return 0;
}

int32_t Stamp() { return static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->print; }

class PrintMiscTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // The list is global and would otherwise carry prints over from the previous test.
        g_prints.clear();
    }
};

} // namespace

TEST_F(PrintMiscTest, PrintDocumentMapsTheZoomModesAndKeepsTheStampSwitch) {
    Site& s = Show(Tiff("three", 3));
    auto print = Feature<IPrintView>(s.view);
    Engine().printDocumentWindow = RecordPrint;
    const int32_t before = Stamp();
    // Pairs of the zoom mode given to PrintDocument and the scale the engine must receive, for
    // example 11 in and 3 out.
    const struct {
        int32_t zoom, scale;
    } modes[] = {{3, 1}, {6, 2}, {11, 3}, {12, 4}, {13, 5}};
    for (const auto& m : modes) {
        EXPECT_EQ(print->PrintDocument(3, 0, 0, 1, 1, 0, m.zoom, 2, 0, 1), S_OK);
        ASSERT_FALSE(g_prints.empty());
        EXPECT_EQ(g_prints.back()[8], m.scale) << m.zoom;
        EXPECT_EQ(Stamp(), before);
    }
    // a zoom mode that is no print scale: refused before anything is touched
    g_prints.clear();
    // The recorder is still in place, so the empty list below proves that the refusal with -4
    // comes before the engine's print entry.
    for (int32_t zoom : {1, 2, 7, 9}) EXPECT_EQ(print->PrintDocument(3, 0, 0, 1, 1, 0, zoom, 2, 0, 1), -4);
    EXPECT_TRUE(g_prints.empty());
    EXPECT_EQ(Stamp(), before);
    // the switch is the caller's while the area prints, and back after
    Engine().printAreaDocumentWindow = RecordStamp;
    // Asks for the opposite of the stored switch, so the override can be told from the default:
    // with 1 stored, 0 is passed, the recorder sees 0, and 1 is back afterwards.
    EXPECT_EQ(print->PrintArea(0, 0, 0, 50000, 50000, 0, int16_t(before ? 0 : 1)), S_OK);
    EXPECT_EQ(StampWhilePrinting, before ? 0 : 1);
    EXPECT_EQ(Stamp(), before);
}

TEST_F(PrintMiscTest, TheEngineRefusesABadRangeAndNoCopies) {
    Site& s = Show(Tiff("three", 3));
    auto print = Feature<IPrintView>(s.view);
    const int32_t before = Stamp();
    // No recorder is installed here, so the calls can go on to the engine's own print entry. The
    // first range runs backwards, from 3 to 2, and the second call asks for 0 copies.
    EXPECT_EQ(print->PrintDocument(2, 3, 2, 1, 1, 0, 3, 2, 0, 1), -4);
    EXPECT_EQ(print->PrintDocument(3, 0, 0, 0, 1, 0, 3, 2, 0, 1), -4);
    EXPECT_EQ(Stamp(), before);
}

TEST_F(PrintMiscTest, WithoutAPageNothingPrintsAndTheSwitchIsBack) {
    auto view = MakeView();
    Engine().printDocumentWindow = RecordPrint;
    const int32_t before = Stamp();
    // The view was never bound. S_FALSE is a success code in COM, so a caller that tests only for
    // failure will not notice that nothing was printed.
    EXPECT_EQ(Feature<IPrintView>(view)->PrintDocument(3, 0, 0, 1, 1, 0, 3, 2, 0, -1), S_FALSE);
    EXPECT_TRUE(g_prints.empty());
    EXPECT_EQ(Stamp(), before);
    int32_t a = 0;
    EXPECT_EQ(Feature<IPrintView>(view)->get_PrintDialogAvailability(&a), S_OK);
    EXPECT_EQ(a, vx::view::VN_UI_GREYED);
    EXPECT_EQ(Feature<IPrintView>(view)->get_FaxDialogAvailability(&a), S_OK);
    EXPECT_EQ(a, vx::view::VN_UI_ENABLED);
}

TEST_F(PrintMiscTest, SimplePrintWithoutThePrintLibraryPrintsAllPages) {
    Site& s = Show(Tiff("three", 3));
    Engine().printDocumentWindow = RecordPrint;
    // With no print library entry to be had, the request falls back to printDocumentWindow, where
    // the recorder picks it up.
    Engine().printRequest = NoLibrary;
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    ASSERT_NE(p, nullptr);
    // A copy of the whole record, because p points at the shared defaults and the edits below
    // would otherwise reach later tests.
    const CFG_PrintSettings saved = *p;
    p->pageRange = 1, p->printMode = 0x24, p->scaleType = 8, p->mode = 2, p->copies[0] = 2;
    EXPECT_EQ(Feature<IPrintView>(s.view)->SimplePrintDocument(), S_OK);
    ASSERT_EQ(g_prints.size(), 1u);
    // The stored codes are translated on the way: printMode 0x24 arrives as mode 4 and scaleType 8
    // as scale 5. Copies, tile and banner pass unchanged.
    EXPECT_EQ(g_prints[0], (std::vector<int32_t>{0, 0, 3, 0, 0, 2, 4, p->tile, 5, 3, p->banner}));
    // a stored value the API has no name for prints nothing
    p->printMode = 0x41;
    EXPECT_EQ(Feature<IPrintView>(s.view)->SimplePrintDocumentEx(2, 1, 2), -1);
    EXPECT_EQ(g_prints.size(), 1u);
    *p = saved;
}

TEST_F(PrintMiscTest, ScrollBarsKeepTheOtherBar) {
    Site& s = Show(Tiff("one", 1));
    auto misc = Feature<IMiscellaneous>(s.view);
    Engine().setPageScrollBars = RecordPageBars;
    Engine().setDocumentScrollBars = RecordDocumentBars;
    OBJ_Object* docwin = Control(s.view)->Docwin();
    OBJ_Object* page = Object(Active(s.view));
    const int32_t id = Active(s.view);
    // Sets the bars the page is taken to show. The recorders change nothing, so this state holds
    // for each call until it is set again.
    auto shown = [&](int32_t h, int32_t v) {
        ISL_SetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR, h);
        ISL_SetViewProperty(docwin, page, DOC_VIEW_VERT_BAR, v);
    };
    g_bars.clear();
    shown(0, 1);
    EXPECT_EQ(misc->put_HorizontalScrollBar(0, id, 1), S_OK);
    EXPECT_EQ(misc->put_HorizontalScrollBar(0, id, 0), S_OK);
    shown(1, 0);
    EXPECT_EQ(misc->put_VerticalScrollBar(0, 0, 0), S_OK);
    // A first argument of -1 means all pages and goes to the document entry, the others go to the
    // page entry.
    EXPECT_EQ(misc->put_VerticalScrollBar(-1, 0, 1), S_OK);
    // page, all pages, value
    EXPECT_EQ(g_bars, (std::vector<std::vector<int32_t>>{{id, 0, 3}, {id, 0, 2}, {0, 0, 1}, {-1, 1, 3}}));
    VARIANT_BOOL on = -5;
    EXPECT_EQ(misc->get_HorizontalScrollBar(0, 0, &on), S_OK);
    // A bar that is on reads as 1, not as the -1 of VARIANT_TRUE. Page 0 stands for the page
    // shown.
    EXPECT_EQ(on, 1);
    EXPECT_EQ(misc->get_VerticalScrollBar(0, 0, &on), S_OK);
    EXPECT_EQ(on, 0);
    // no page shown
    s.view->BindToDocumentControl(nullptr);
    EXPECT_EQ(misc->put_HorizontalScrollBar(0, 0, 1), -351);
    EXPECT_EQ(misc->get_VerticalScrollBar(0, 0, &on), -351);
    EXPECT_EQ(misc->put_DocumentScrollBars(3), -351);
    EXPECT_EQ(misc->put_PageScrollBars(0, 3), -351);
}

TEST_F(PrintMiscTest, CopyPutsThePageOnTheClipboard) {
    Site& s = Show(Tiff("one", 1));
    // Emptied first, so a bitmap found later must come from the copy. It is closed again because
    // the clipboard can be open for only one user at a time.
    if (os::clipboard::OpenClipboard(0)) {
        os::clipboard::EmptyClipboard();
        os::clipboard::CloseClipboard();
    }
    // through both of the control's interfaces, the OLE library renders the window's page
    EXPECT_EQ(Feature<IMiscellaneous>(s.view)->CopyDocumentToOleObject(), S_OK);
    EXPECT_TRUE(os::clipboard::IsClipboardFormatAvailable(os::clipboard::CF_BITMAP));
    EXPECT_EQ(s.view->CopyDocumentToOleObject(), S_OK);
}

TEST_F(PrintMiscTest, ViewPreferencesScopes) {
    Site& s = Show(Tiff("one", 1));
    auto misc = Feature<IMiscellaneous>(s.view);
    for (int32_t scope : {16, 32, 64, 128, 256, 33}) EXPECT_EQ(misc->ViewPreferencesDialog(scope), S_FALSE) << scope;
    int32_t a = -7;
    EXPECT_EQ(misc->get_ViewPreferencesDialogAvailability(2, &a), S_FALSE);
    // With S_FALSE the output is left untouched, which the odd starting value makes visible.
    EXPECT_EQ(a, -7);
    EXPECT_EQ(misc->get_ViewPreferencesDialogAvailability(-1, &a), S_FALSE);
    EXPECT_EQ(misc->get_ViewPreferencesDialogAvailability(1, &a), S_OK);
    EXPECT_NE(a, -7);
}

TEST_F(PrintMiscTest, LinkedWindowsAreListedOnceAndDeadOnesArePassedOver) {
    Site& s = Show(Tiff("one", 1));
    auto misc = Feature<IMiscellaneous>(s.view);
    win::HWND a = win::CreateWindowEx(0, "ViewTestFrame", "a", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 20, 20, 0, 0, 0, nullptr);
    win::HWND b = win::CreateWindowEx(0, "ViewTestFrame", "b", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 20, 20, 0, 0, 0, nullptr);
    EXPECT_EQ(misc->Add_Link_Ctrl(int32_t(a), -1), S_OK);
    // Both -1 and 1 add a window, and 0 removes one. Adding a again leaves a single entry, and the
    // list keeps the order in which windows were added.
    EXPECT_EQ(misc->Add_Link_Ctrl(int32_t(a), 1), S_OK);
    EXPECT_EQ(misc->Add_Link_Ctrl(int32_t(b), 1), S_OK);
    EXPECT_EQ(Control(s.view)->LinkedWindows(), (std::vector<win::HWND>{a, b}));
    // removing one not listed leaves the list intact
    EXPECT_EQ(misc->Add_Link_Ctrl(12345, 0), S_OK);
    EXPECT_EQ(Control(s.view)->LinkedWindows().size(), 2u);
    // a linked window destroyed without unlinking: the view paints on, past it
    win::DestroyWindow(a);
    // The destruction is fully processed before the paint, so the view meets a handle that is dead
    // but still listed.
    win::PumpMessages();
    win::SendMessage(s.window, win::WM_PAINT, 0, 0);
    EXPECT_FALSE(win::IsWindow(a));
    EXPECT_EQ(misc->Add_Link_Ctrl(int32_t(b), 0), S_OK);
    // The dead handle can still be unlinked. The list gives it up only on this call, not when the
    // window dies.
    EXPECT_EQ(misc->Add_Link_Ctrl(int32_t(a), 0), S_OK);
    EXPECT_TRUE(Control(s.view)->LinkedWindows().empty());
    int32_t id = 0;
    EXPECT_EQ(misc->get_DocwinID(&id), S_OK);
    EXPECT_EQ(uint32_t(id), Control(s.view)->DocwinId());
    win::DestroyWindow(b);
}

} // namespace viewtest
