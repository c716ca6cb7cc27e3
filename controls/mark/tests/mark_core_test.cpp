// The control object: its interfaces, the tool-type names, binding, the calls by DISPID, the
// window command and what destruction closes.
#include "mark_fixture.h"

#include "os/gdi.h"
#include "os/journal.h"

namespace marktest {

namespace {

// A window procedure gets no test object, so the commands it sees go into this namespace-level
// vector. It keeps its contents between tests, so a test clears it before the step it wants to
// count.
std::vector<uintptr_t> g_findCommands;
// Each WM_COMMAND is kept twice, as the raw wParam for exact comparison and as journal text under
// "find". The message still goes on to DefWindowProc, so receiving a command does not by itself
// destroy the window here.
intptr_t FindProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_COMMAND) {
        g_findCommands.push_back(wp);
        os::journal::Record("find", "command " + std::to_string(wp));
    }
    return win::DefWindowProc(w, m, wp, lp);
}

} // namespace

TEST(MarkTables, TypeNamesAndToolTable) {
    struct Row {
        int32_t code;
        const char* name;
    };
    // Codes 3 and 65 share one name, so a name cannot be turned back into a single code. A nullptr
    // row means the code has no name, and the lookup must answer null there, not an empty string.
    for (const Row& r : std::vector<Row>{{3, "BOX"}, {65, "BOX"}, {5, "LINE"}, {10, "TEXT"}, {1, "GROUP"},
                                        {102, "HOTSPOT SYMBOL"}, {18, "ERASE PEN"}, {15, nullptr}, {0, nullptr},
                                        {103, nullptr}}) {
        const char* got = MarkTypeName(r.code);
        if (r.name) {
            ASSERT_NE(got, nullptr) << r.code;
            EXPECT_STREQ(got, r.name) << r.code;
        } else {
            EXPECT_EQ(got, nullptr) << r.code;
        }
    }
    int named = 0;
    // Each comparison adds 0 or 1. The total catches a name added or lost at a code the rows above
    // do not sample.
    for (int32_t c = 0; c < 256; ++c) named += MarkTypeName(c) != nullptr;
    EXPECT_EQ(named, 51);
    int tools = 0;
    // Zero means the tool creates no element type, as for VN_TOOL_SELECT below; 18 of the 34
    // values from 0 to 33 give a type.
    for (int32_t t = 0; t <= 33; ++t) tools += ElementTypeOfTool(t) != 0;
    EXPECT_EQ(tools, 18);
    EXPECT_EQ(ElementTypeOfTool(VN_TOOL_LINE), 5);
    EXPECT_EQ(ElementTypeOfTool(VN_TOOL_SELECT), 0);
    EXPECT_EQ(ToolOfElementType(3), VN_TOOL_BOX);
    // Having a name is not enough to have a tool: type 1 is "GROUP" above, yet it maps to 0.
    EXPECT_EQ(ToolOfElementType(1), 0);
    EXPECT_EQ(ToolOfCommand(1235), VN_TOOL_LINE);
    // This table answers 0 for 1285, although Command(1285) does make the selection tool current
    // in a later test.
    EXPECT_EQ(ToolOfCommand(1285), 0);
}

TEST_F(MarkTest, InterfacesSafetyAndTypeInformation) {
    for (const IID* iid : {&IID_IMarkup, &IID_IUserTools, &IID_IVectorEdit, &IID_IVectorProperties, &IID_IDispatch}) {
        Ptr<IUnknown> p;
        EXPECT_EQ(mark_->QueryInterface(*iid, p.put_void()), S_OK);
    }
    Ptr<os::activex::IObjectSafety> safety;
    ASSERT_EQ(mark_->QueryInterface(IID_IObjectSafety, safety.put_void()), S_OK);
    uint32_t supported = 0, enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IMarkup, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IMarkup, 3, 0), S_OK);

    uint32_t n = 0;
    EXPECT_EQ(mark_->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 1u);
    // The bogus non-null start value proves that the failing call itself writes null. With a count
    // of 1, index 0 is the only valid one.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(mark_->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(mark_->GetTypeInfo(0, 0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    // GetTypeInfo hands its caller a reference, which a raw pointer has to give back by hand.
    info->Release();
}

TEST_F(MarkTest, ACallByDispidMatchesTheFunctionTable) {
    auto tools = Feature<IUserTools>();
    ASSERT_EQ(tools->put_ActiveLayer(int32_t(Id(edit_))), S_OK);
    int32_t direct = -1;
    ASSERT_EQ(tools->get_ActiveLayer(&direct), S_OK);
    DispParams none{nullptr, nullptr, 0, 0};
    Variant result;
    ASSERT_EQ(tools->Invoke(IUserTools_Id::ActiveLayer, GUID_NULL, 9, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                            nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, direct);
    EXPECT_EQ(result.lVal, int32_t(Id(edit_)));
    // A put by DISPID reaches the same member: the raster layer is refused there too.
    Variant arg = Variant::I4(int32_t(Id(raster_)));
    // Automation requires the new value of a property put to be a named argument with this DISPID,
    // hence one argument and one name in the DispParams.
    DISPID named = DISPID_PROPERTYPUT;
    DispParams put{&arg, &named, 1, 1};
    // S_FALSE also passes a SUCCEEDED test, so the refusal shows only when the exact code is
    // compared.
    EXPECT_EQ(tools->Invoke(IUserTools_Id::ActiveLayer, GUID_NULL, 9, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                            nullptr),
              S_FALSE);
}

TEST_F(MarkTest, BindingTakesTheWindowOnceAndHoldsOneReference) {
    EXPECT_EQ(Control()->Docwin(), docwin_);
    EXPECT_EQ(view_.refs, 2);
    // Binding the same view again must leave the count at 2; 3 would be a leaked reference and 1 a
    // lost one.
    ASSERT_EQ(mark_->BindToViewControl(&view_), S_OK);
    EXPECT_EQ(view_.refs, 2);
    // A later change of the view's window is not followed until it is bound again.
    view_.docwinId = 0;
    EXPECT_EQ(Control()->Docwin(), docwin_);
    vx::ctltest::FakeView other;
    // Rebinding moves the single reference: view_ drops from 2 to 1 while other rises from 1 to 2.
    ASSERT_EQ(mark_->BindToViewControl(&other), S_OK);
    EXPECT_EQ(view_.refs, 1);
    EXPECT_EQ(other.refs, 2);
    EXPECT_EQ(Control()->Docwin(), nullptr);
    // Unbound: the tool goes to the engine's active document window.
    ASSERT_EQ(mark_->BindToViewControl(nullptr), S_OK);
    EXPECT_EQ(other.refs, 1);
    EXPECT_EQ(Control()->Docwin(), nullptr);
    // Without a layer the call fails with -160, which shows it got as far as a page. With no
    // document window at all the answer is -8, as the last test shows.
    ClearActiveLayer();
    EXPECT_EQ(Feature<IUserTools>()->put_ActiveTool(VN_TOOL_LINE), -160) << "the active window's page has no layer";

    vx::ctltest::FakeView document;
    ASSERT_EQ(mark_->BindToDocumentControl(&document), S_OK);
    EXPECT_EQ(document.refs, 2);
    // Unbinding through a different interface than the one that bound still drops the reference,
    // so both work on one document binding. It also lets go of the local object before it leaves
    // scope.
    ASSERT_EQ(Feature<IVectorProperties>()->BindToDocumentControl(nullptr), S_OK);
    EXPECT_EQ(document.refs, 1);
}

TEST_F(MarkTest, TheWindowCommandMakesTheSelectionToolCurrent) {
    auto tools = Feature<IUserTools>();
    // Selecting needs something to select.
    Place(Line(0, 0, 4096 * 50, 4096 * 50));
    ASSERT_EQ(tools->put_ActiveTool(VN_TOOL_LINE), S_OK);
    Control()->Command(1285);
    int32_t tool = -2;
    ASSERT_EQ(tools->get_ActiveTool(&tool), S_OK);
    EXPECT_EQ(tool, VN_TOOL_SELECT);

    // Through the control's own window, as the site's command reaches it.
    ASSERT_EQ(tools->put_ActiveTool(VN_TOOL_LINE), S_OK);
    Ptr<os::activex::IVxControl> vx;
    ASSERT_EQ(mark_->QueryInterface(os::activex::IID_IVxControl, vx.put_void()), S_OK);
    // The site offers 190 by 90, but the window keeps a fixed 32 by 32.
    ASSERT_EQ(vx->Activate(frame_, win::Rect{10, 10, 200, 100}), S_OK);
    ASSERT_NE(vx->Window(), 0u);
    win::Rect r{};
    win::GetWindowRect(vx->Window(), &r);
    EXPECT_EQ(r.right - r.left, 32);
    EXPECT_EQ(r.bottom - r.top, 32);
    // It paints its icon and nothing else.
    win::SendMessage(vx->Window(), win::WM_PAINT, 0, 0);
    os::gdi::HDC dc = os::gdi::GetDC(vx->Window());
    ASSERT_NE(dc, 0u);
    int inked = 0;
    // The mask drops the high byte, so any pixel that is not pure white counts. More than 32 of
    // the 1024 pixels must be inked, which is more than one full row.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) inked += (os::gdi::GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
    os::gdi::ReleaseDC(vx->Window(), dc);
    EXPECT_GT(inked, 32);
    win::SendMessage(vx->Window(), win::WM_COMMAND, 1285, 0);
    ASSERT_EQ(tools->get_ActiveTool(&tool), S_OK);
    EXPECT_EQ(tool, VN_TOOL_SELECT);
    vx->Deactivate();
}

TEST_F(MarkTest, DestructionClosesTheFindDialog) {
    win::RegisterClass("VxMarkFind", FindProc);
    win::HWND find = win::CreateWindow("VxMarkFind", "find", 0, 0, win::Rect{0, 0, 50, 50});
    ASSERT_NE(find, 0u);
    // The find window is registered globally, not on the control, so it must be set back to 0
    // before the window is destroyed below.
    COM_SetFindWnd(VXHANDLE(find));
    g_findCommands.clear();
    os::journal::Clear();
    // Dropping the fixture's pointer has to run the control's destructor right here, since the
    // command is expected by the next line.
    mark_.reset();
    // The size is asserted first because the next line indexes the vector.
    ASSERT_EQ(g_findCommands.size(), 1u);
    EXPECT_EQ(g_findCommands[0], 2u);
    ASSERT_EQ(os::journal::Of("find").size(), 1u);
    EXPECT_EQ(os::journal::Of("find")[0].text, "command 2");
    COM_SetFindWnd(0);
    win::DestroyWindow(find);
}

// With no document window anywhere, the tool has nowhere to go: the engine API's property
// entry refuses the object id before its tool property looks for a window.
TEST(MarkUnbound, NoDocumentWindowAnswersNoWindow) {
    // Both are preconditions: creation by CLSID needs the registered class, and an active document
    // window would give the tool calls somewhere to go.
    ASSERT_TRUE(Environment::registered);
    ASSERT_EQ(COM_GetActiveDocwin(), nullptr);
    Ptr<IMarkup> mark;
    ASSERT_EQ(CoCreateInstance(CLSID_QuorelMarkup, nullptr, CLSCTX_INPROC_SERVER, IID_IMarkup, mark.put_void()), S_OK);
    auto tools = mark.As<IUserTools>(IID_IUserTools);
    EXPECT_EQ(tools->put_ActiveTool(VN_TOOL_LINE), -8);
    int32_t tool = 5;
    EXPECT_EQ(tools->get_ActiveTool(&tool), -8);
    // The non-zero start value shows that the getter writes 0 even though it answers S_FALSE.
    int32_t layer = 5;
    EXPECT_EQ(tools->get_ActiveLayer(&layer), S_FALSE);
    EXPECT_EQ(layer, 0);
    BSTR text = nullptr;
    // Error texts need no document window. The caller owns the returned string and frees it.
    EXPECT_EQ(mark->get_ErrorMessage(-102, &text), S_OK);
    EXPECT_NE(text, nullptr);
    SysFreeString(text);
}

} // namespace marktest
