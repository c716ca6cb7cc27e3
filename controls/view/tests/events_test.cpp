// Events: the engine's notifications reach only the view whose window raised them, before
// the engine's call returns; the print state and hotspot points as hosts see them; windows
// whose control is gone fire nothing.
#include <dlfcn.h>

#include "view_window_fixture.h"
#include "vx/viw.h"
#include "vx/api.h"
#include "vx/isl.h"
#include "vx/mpl.h"

namespace viewtest {

namespace {

using Id = IQuorelViewEvents_Id;

// Replaces the engine's hotspotPoint: the nonzero return reports that no position was found, and
// the output coordinates stay unwritten.
int32_t FailPoint(double*, double*, OBJ_Object*, OBJ_Object*, double, double, int32_t) { return -1; }
// Halves the coordinates so that a converted point can be told from a raw one: (40, 60) must reach
// the host as (20, 30).
int32_t HalfPoint(double* x, double* y, OBJ_Object*, OBJ_Object*, double px, double py, int32_t) {
    *x = px / 2, *y = py / 2;
    return 0;
}

class EventsTest : public ViewWindowTest {};

// The events each site listens for. Passing the whole list lets the exact counts and the empty
// checks below catch an unexpected event as well as a missing one.
const std::vector<DISPID> kAll = {Id::ChangePage,  Id::VectorObjectPlaced, Id::HotspotActivated, Id::HotspotHighlighted,
                                  Id::PrintComplete, Id::SelectVectorObject, Id::UserScroll,     Id::UserZoom,
                                  Id::ClickVectorObject, Id::NewestPageID};

} // namespace

TEST_F(EventsTest, APageChangeReachesOnlyItsOwnView) {
    Site& one = Show(Tiff("one", 3), 0, kAll);
    Site& two = Show(Tiff("two", 2), kWidth, kAll);
    // Showing a view may raise events of its own, so both records are emptied to let the counts
    // below start from zero.
    one.fired.clear(), two.fired.clear();
    // the host's handler has run when the member returns
    ASSERT_EQ(Feature<IActivePage>(one.view)->GotoPage(2), S_OK);
    // No messages are pumped between the page change and this check, so an event that was posted
    // instead of delivered within the call would be missed here and fail the test.
    ASSERT_EQ(one.fired.size(), 1u);
    EXPECT_TRUE(two.fired.empty());
    const Fired& f = one.fired[0];
    ASSERT_EQ(f.args.size(), 3u);
    // Hosts receive the window's id, the id of the active page and then the page number, which is
    // a 16-bit value (VT_I2) and not a long.
    EXPECT_EQ(uint32_t(f.args[0].lVal), Control(one.view)->DocwinId());
    EXPECT_EQ(f.args[1].lVal, Active(one.view));
    EXPECT_EQ(f.args[2].vt, VT_I2);
    EXPECT_EQ(f.args[2].iVal, 2);
    // The second document has two pages, so its last page is 2. The first view's count must stay
    // at one, which proves the separation in the other direction too.
    ASSERT_EQ(Feature<IActivePage>(two.view)->GotoLastPage(), S_OK);
    ASSERT_EQ(two.fired.size(), 1u);
    EXPECT_EQ(two.fired[0].args[2].iVal, 2);
    EXPECT_EQ(one.fired.size(), 1u);
}

TEST_F(EventsTest, PrintStatesAndHotspotsAsHostsSeeThem) {
    Site& s = Show(Tiff("one", 1), 0, kAll);
    s.fired.clear();
    const VXLPARAM docwin = VXLPARAM(Control(s.view)->Docwin());
    for (VXLPARAM state : {VXLPARAM(0), VXLPARAM(1), VXLPARAM(-4), VXLPARAM(7)}) iVIEWCTRL_FirePrintComplete(docwin, state);
    ASSERT_EQ(s.fired.size(), 4u);
    // Any nonzero state reaches the host as 1: both -4 and 7 arrive as 1, and only 0 stays 0.
    const int16_t want[] = {0, 1, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.fired[i].dispid, Id::PrintComplete);
        EXPECT_EQ(s.fired[i].args[1].iVal, want[i]);
    }
    s.fired.clear();
    OBJ_Object* layer = OBJ_GetFirstChildTrace(Object(Active(s.view)), __FILE__, __LINE__);
    // The zeros stand for a null point and null data: the host then gets the coordinates 0.0 and
    // 0.0 and a null string instead of losing the event.
    iVIEWCTRL_FireHotspotActivated(docwin, VXLPARAM(layer), 0, VXLPARAM("spot"), 0);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0].dispid, 3);
    ASSERT_EQ(s.fired[0].args.size(), 6u);
    EXPECT_EQ(s.fired[0].args[2].dblVal, 0.0);
    EXPECT_EQ(s.fired[0].args[3].dblVal, 0.0);
    EXPECT_EQ(vx::ctl::ToNarrow(s.fired[0].args[4].bstrVal), "spot");
    EXPECT_EQ(s.fired[0].args[5].bstrVal, nullptr);
    // a point the engine cannot place suppresses the event; one it places is reported
    const MPL_Point at{40, 60};
    Engine().hotspotPoint = FailPoint;
    iVIEWCTRL_FireHotspotHighlighted(docwin, VXLPARAM(layer), VXLPARAM(&at), VXLPARAM("spot"), VXLPARAM("data"), 1);
    // The count is still one because of the earlier activation; the failed placement added
    // nothing.
    EXPECT_EQ(s.fired.size(), 1u);
    Engine().hotspotPoint = HalfPoint;
    iVIEWCTRL_FireHotspotHighlighted(docwin, VXLPARAM(layer), VXLPARAM(&at), VXLPARAM("spot"), VXLPARAM("data"), 5);
    ASSERT_EQ(s.fired.size(), 2u);
    EXPECT_EQ(s.fired[1].dispid, 4);
    ASSERT_EQ(s.fired[1].args.size(), 7u);
    EXPECT_EQ(s.fired[1].args[2].dblVal, 20.0);
    EXPECT_EQ(s.fired[1].args[3].dblVal, 30.0);
    EXPECT_EQ(vx::ctl::ToNarrow(s.fired[1].args[5].bstrVal), "data");
    // The flag was passed as 5 but must arrive as VARIANT_TRUE, which is -1, so a plain copy of
    // the number would fail.
    EXPECT_EQ(s.fired[1].args[6].boolVal, VARIANT_TRUE);
    // vector objects keep their number; scroll and zoom carry nothing
    s.fired.clear();
    iVIEWCTRL_FireEditVectorObject(docwin, VXLPARAM(layer), 17);
    iVIEWCTRL_FireSelectVectorObject(docwin, VXLPARAM(layer), 18);
    iVIEWCTRL_FireClickVectorObject(docwin, VXLPARAM(layer), 19);
    iVIEWCTRL_FireUserScroll(docwin);
    iVIEWCTRL_FireUserZoom(docwin);
    // The ids follow the order of the five calls, so the edit call arrives as 2, select as 6 and
    // click as 9. Index 1 below is therefore the select event, with its object number 18.
    EXPECT_EQ(Dispids(s), (std::vector<int32_t>{2, 6, 9, 7, 8}));
    EXPECT_EQ(s.fired[1].args[1].lVal, 18);
}

TEST_F(EventsTest, WindowsWithoutALiveControlFireNothing) {
    Site& keep = Show(Tiff("shared", 2), 0, kAll);
    // a second view on the same document, destroyed while the document stays open
    Site& gone = Show(Tiff("other", 2), kWidth, kAll);
    // The token has to be read while the view still exists, since its window can't be reached
    // through the control once the view is released.
    const uintptr_t token = uintptr_t(ISL_GetProperty(Control(gone.view)->Docwin(), DOC_PROP_OWNER));
    // Unbinding comes first, then the view and the document are released, and the pump handles
    // messages still queued for the destroyed window before the record is cleared.
    gone.view->BindToDocumentControl(nullptr);
    gone.view = {};
    gone.doc = {};
    win::PumpMessages();
    keep.fired.clear();
    ASSERT_EQ(Feature<IActivePage>(keep.view)->GotoPage(2), S_OK);
    EXPECT_EQ(Dispids(keep), std::vector<int32_t>{Id::ChangePage});
    // an engine window carrying the dead view's token, and one with no owner at all
    OBJ_Object* docwin = nullptr;
    ASSERT_EQ(VIW_CreateDocwin(0, &docwin), 0);
    COM_UnregisterHWnd(0);
    // Three ownership cases follow on one bare engine window: no owner, the token of a destroyed
    // view, and the token of a live view that has a different window. None may crash or add an
    // event to the surviving view, so a matching token alone is not enough to deliver.
    iVIEWCTRL_FirePrintComplete(VXLPARAM(docwin), 1);
    ISL_SetProperty(docwin, DOC_PROP_OWNER, VXLPARAM(token));
    iVIEWCTRL_FirePrintComplete(VXLPARAM(docwin), 1);
    iVIEWCTRL_FireUserZoom(VXLPARAM(docwin));
    // a live view's token on another window is not that view's window either
    ISL_SetProperty(docwin, DOC_PROP_OWNER, ISL_GetProperty(Control(keep.view)->Docwin(), DOC_PROP_OWNER));
    iVIEWCTRL_FireUserZoom(VXLPARAM(docwin));
    EXPECT_EQ(Dispids(keep), std::vector<int32_t>{Id::ChangePage});
    // The borrowed token is taken off first, so that the window doesn't carry the live view's
    // owner while it is destroyed.
    ISL_SetProperty(docwin, DOC_PROP_OWNER, 0);
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
}

TEST(ViewFile, ExportsTheEventEntriesWithCLinkage) {
    // Loads the built library itself, because dlsym looks names up exactly as exported: a function
    // with C++ linkage would have a mangled name and not be found.
    void* lib = dlopen(VX_ENGINE_DIR "/VIEW.so", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"iVIEWCTRL_FireChangePage", "iVIEWCTRL_FirePrintComplete", "iVIEWCTRL_FireEditVectorObject",
                             "iVIEWCTRL_FireSelectVectorObject", "iVIEWCTRL_FireClickVectorObject",
                             "iVIEWCTRL_FireHotspotActivated", "iVIEWCTRL_FireHotspotHighlighted",
                             "iVIEWCTRL_FireUserScroll", "iVIEWCTRL_FireUserZoom"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

} // namespace viewtest
