// Events through connection points, the control base's stock events, persisted properties,
// safety options, pictures and module state.
#include <gtest/gtest.h>

#include <stdexcept>

#include "com_testlib.h"
#include "os/activex.h"
#include "os/bitmap.h"
#include "os/clock.h"
#include "os/module.h"

namespace ax = os::activex;
namespace w = os::window;
using namespace vxtest;

namespace {

// A windowed control painting one colour.
class ColourControl final : public ax::Control {
public:
    // The events interface named here is the one PointOf looks up, so both must use the same IID.
    // With windowed false the control can still fire events and be sited, but it gets no window.
    ColourControl(IUnknown* outer, bool windowed) : Control(outer, IID_ITestEvents, windowed) {}
    OS_COM_FORWARD_UNKNOWN
    os::gdi::COLORREF colour = 0x2040C0;
    // Ids are kept in order of arrival, so a test can check how many notices came as well as which
    // ones.
    std::vector<DISPID> ambientNotes;

protected:
    void* LookupOwn(const IID&) override { return nullptr; }
    // The brush lives for a single paint and is deleted after the fill, so repeated painting
    // leaves no objects behind.
    void OnDraw(os::gdi::HDC dc, const w::Rect& r) override {
        os::gdi::HBRUSH b = os::gdi::CreateSolidBrush(colour);
        os::gdi::Rect g{r.left, r.top, r.right, r.bottom};
        os::gdi::FillRect(dc, &g, b);
        os::gdi::DeleteObject(b);
    }
    void OnAmbientPropertyChange(DISPID id) override { ambientNotes.push_back(id); }
};

// There is no outer object, so the pointer returned is the control's own identity. EXPECT is used
// because ASSERT needs a function returning void; a failed creation is recorded and the caller
// still gets p.
Ptr<IUnknown> MakeColourControl(bool windowed = true) {
    Ptr<IUnknown> p;
    EXPECT_EQ(CreateObject<ColourControl>(nullptr, IID_IUnknown, p.put_void(), windowed), S_OK);
    return p;
}

// The result is not counted: the reference in c goes when this returns, so the caller must hold
// its own for as long as it uses the pointer. The cast is unchecked and fits objects from
// MakeColourControl alone.
ColourControl* Impl(IUnknown* u) {
    Ptr<ax::IVxControl> c = Ptr<IUnknown>(u).As<ax::IVxControl>(ax::IID_IVxControl);
    return static_cast<ColourControl*>(c.get());
}

Ptr<ax::IConnectionPoint> PointOf(IUnknown* control) {
    Ptr<ax::IConnectionPointContainer> cpc =
        Ptr<IUnknown>(control).As<ax::IConnectionPointContainer>(IID_IConnectionPointContainer);
    Ptr<ax::IConnectionPoint> cp;
    EXPECT_EQ(cpc->FindConnectionPoint(IID_ITestEvents, cp.put()), S_OK);
    return cp;
}

TEST(ActiveXEvents, SinksHearAFiredEventInAdviseOrderBeforeFireReturns) {
    Ptr<IUnknown> ctl = MakeColourControl(false);
    Ptr<ax::IConnectionPoint> cp = PointOf(ctl.get());
    Ptr<ax::IConnectionPoint> none;
    Ptr<ax::IConnectionPointContainer> cpc = ctl.As<ax::IConnectionPointContainer>(IID_IConnectionPointContainer);
    // A connection point exists for the events interface, but not for an ordinary interface such
    // as ITestDefault.
    EXPECT_EQ(cpc->FindConnectionPoint(IID_ITestDefault, none.put()), CONNECT_E_NOCONNECTION);
    std::vector<std::string> heard;
    Ptr<ax::EventSink> sinks[3];
    uint32_t cookies[3];
    for (int i = 0; i < 3; ++i) {
        sinks[i] = ax::MakeEventSink(IID_ITestEvents);
        // The index is captured by value so that each handler keeps its own label; by reference it
        // would refer to a loop variable that is gone when the event fires.
        sinks[i]->On(ITestEvents_Id::Changed, [&heard, i](std::vector<Variant>& a) {
            heard.push_back(std::to_string(i) + ":" + std::to_string(a.at(0).lVal));
        });
        ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(sinks[i].get()), &cookies[i]), S_OK);
    }
    // Cookies count up from 1 in the order of the Advise calls, which keeps 0 free to mean no
    // connection, as the refused sink below shows.
    EXPECT_EQ(cookies[0], 1u);
    EXPECT_EQ(cookies[2], 3u);
    ColourControl* c = Impl(ctl.get());
    // No messages are pumped between Fire and the check, so the sinks must have been called
    // directly, inside Fire.
    c->Events().Fire(ITestEvents_Id::Changed, {Variant::I4(7)});
    EXPECT_EQ(heard, (std::vector<std::string>{"0:7", "1:7", "2:7"}));
    // A sink that unadvises itself while called: the round ends safely, the others still hear.
    heard.clear();
    Ptr<ax::EventSink> self = ax::MakeEventSink(IID_ITestEvents);
    uint32_t selfCookie = 0;
    ax::IConnectionPoint* raw = cp.get();
    // The cookies are captured by reference because both are written later: selfCookie by the
    // Advise below, and cookies[2] again when sink 2 is advised anew.
    self->On(ITestEvents_Id::Changed, [&](std::vector<Variant>&) {
        heard.push_back("self");
        EXPECT_EQ(raw->Unadvise(selfCookie), S_OK);
        EXPECT_EQ(raw->Unadvise(cookies[2]), S_OK); // and another, not yet called
    });
    ASSERT_EQ(cp->Unadvise(cookies[1]), S_OK);
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(self.get()), &selfCookie), S_OK);
    // Order now: 0, 2, self -> advise self before 2 by re-advising 2 afterwards.
    ASSERT_EQ(cp->Unadvise(cookies[2]), S_OK);
    // A new connection goes to the end, giving 0, self, 2. Sink 2 has to come after self, or it
    // would have been called before self could remove it.
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(sinks[2].get()), &cookies[2]), S_OK);
    self.reset(); // the point holds the only reference: unadvising drops it mid-call
    c->Events().Fire(ITestEvents_Id::Changed, {Variant::I4(8)});
    // Sink 0 logs "0:8", then self logs and removes both itself and sink 2, so "2:8" must not
    // appear. Sink 0 is the one connection left.
    EXPECT_EQ(heard, (std::vector<std::string>{"0:8", "self"}));
    EXPECT_EQ(c->Events().SinkCount(), 1u);
    // A cookie that has been used up gets the same answer as one that was not handed out.
    EXPECT_EQ(cp->Unadvise(selfCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(999), CONNECT_E_NOCONNECTION);
    // A sink without IDispatch cannot connect.
    Ptr<ITypeLib> notASink;
    // A type library object serves as a COM object that is no event sink. It has to be registered
    // before LoadRegTypeLib can find it, and the registration is undone at the end because it
    // outlives this test's objects.
    RegisterTypeLib(&VXTESTLib_Library());
    LoadRegTypeLib(LIBID_VXTESTLib, 8, 0, 9, notASink.put());
    // Starting from 5 shows that a refused Advise writes 0 to the cookie instead of leaving it
    // alone.
    uint32_t ck = 5;
    EXPECT_EQ(cp->Advise(notASink.get(), &ck), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(ck, 0u);
    UnRegisterTypeLib(LIBID_VXTESTLib, 8, 0, 9);
}

TEST(ActiveXEvents, SafetyOptionsAreAnsweredAsData) {
    Ptr<IUnknown> ctl = MakeColourControl(false);
    Ptr<ax::IObjectSafety> s = ctl.As<ax::IObjectSafety>(IID_IObjectSafety);
    ASSERT_TRUE(s);
    uint32_t sup = 0, en = 0;
    // The answer does not depend on the interface asked about: the events' dispatch interface, the
    // default one and plain IUnknown all report the same values.
    for (const IID* iid : {&IID_IDispatch, &IID_ITestDefault, &IID_IUnknown}) {
        ASSERT_EQ(s->GetInterfaceSafetyOptions(*iid, &sup, &en), S_OK);
        EXPECT_EQ(sup, 3u);
        EXPECT_EQ(en, 3u);
    }
    EXPECT_EQ(s->SetInterfaceSafetyOptions(IID_IDispatch, 3, 0), S_OK);
    // One null out pointer is enough for a refusal, even when the other is valid.
    EXPECT_EQ(s->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &en), E_POINTER);
    // Its IUnknown is the control's.
    Ptr<IUnknown> id = s.As<IUnknown>(IID_IUnknown);
    // COM identity: asking any interface of an object for IUnknown must give the same pointer, so
    // comparing raw pointers is the right check.
    EXPECT_EQ(id.get(), ctl.get());
}

TEST(ActiveXProperties, StreamsRoundTripAndBadOnesLeaveTheDefaults) {
    ax::PropertyBag bag;
    ASSERT_EQ(bag.Write("Zoom", Variant::R8(1.25)), S_OK);
    ASSERT_EQ(bag.Write("Page", Variant::I4(-3)), S_OK);
    // The last character takes two bytes in UTF-8, so a string that is not plain ASCII makes the
    // round trip too.
    ASSERT_EQ(bag.Write("Title", Variant::Str("caf\xC3\xA9")), S_OK);
    // A null BSTR is a legal empty string. It must come back as VT_BSTR with a null pointer, which
    // is checked below.
    ASSERT_EQ(bag.Write("Empty", Variant::OwnBstr(nullptr)), S_OK);
    ASSERT_EQ(bag.Write("On", Variant::Bool(true)), S_OK);
    ASSERT_EQ(bag.Write("Alpha", Variant::R4(0.5f)), S_OK);
    ASSERT_EQ(bag.Write("Small", Variant::I2(-2)), S_OK);
    ASSERT_EQ(bag.Write("Byte", Variant::UI1(200)), S_OK);
    // The type itself is refused: an object pointer has no form in the stream, and being null does
    // not help it.
    EXPECT_EQ(bag.Write("Thing", Variant::OwnUnknown(nullptr)), DISP_E_BADVARTYPE);
    EXPECT_EQ(bag.Write("", Variant::I4(1)), E_INVALIDARG);
    std::vector<uint8_t> bytes = bag.Save();
    ax::PropertyBag back;
    ASSERT_EQ(back.Load(bytes.data(), bytes.size()), S_OK);
    // Comparing the saved bytes covers every property's name, type, value and order at once.
    EXPECT_EQ(back.Save(), bytes);
    Variant v;
    // Read converts to the type asked for, so the integer -3 arrives as the text "-3". VT_VARIANT,
    // used next, leaves the stored type as it is.
    ASSERT_EQ(back.Read("Page", VT_BSTR, &v), S_OK);
    EXPECT_EQ(BstrToUtf8(v.bstrVal), "-3");
    ASSERT_EQ(back.Read("Empty", VT_VARIANT, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(v.bstrVal, nullptr);
    EXPECT_EQ(back.Read("Missing", VT_I4, &v), E_INVALIDARG);

    // Every truncation, and bytes changed in the header and counts, are refused whole.
    ax::PropertyBag defaults;
    // Page is also in the good stream, with -3. A load that failed after storing some properties
    // would therefore change what this bag saves.
    defaults.Write("Page", Variant::I4(1));
    std::vector<uint8_t> want = defaults.Save();
    // The loop stops one short of the full size, since the complete stream is valid and would
    // load.
    for (size_t n = 0; n < bytes.size(); ++n) {
        ASSERT_NE(defaults.Load(bytes.data(), n), S_OK) << n;
        ASSERT_EQ(defaults.Save(), want);
    }
    // Each call damages a fresh copy in one byte, so a refusal has a single cause. The offsets
    // used below follow the layout Save writes and must move with it.
    auto bad = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = bytes;
        b.at(at) = value;
        return defaults.Load(b.data(), b.size());
    };
    EXPECT_EQ(bad(0, 'W'), E_FAIL);
    EXPECT_EQ(bad(4, 2), E_UNEXPECTED); // another version
    EXPECT_EQ(bad(9, 0x7F), E_FAIL);    // a count far beyond the data
    EXPECT_EQ(bad(10, 0xFF), E_FAIL);   // a name longer than the data
    std::vector<uint8_t> extra = bytes;
    extra.push_back(0);
    EXPECT_EQ(defaults.Load(extra.data(), extra.size()), E_FAIL);
    EXPECT_EQ(defaults.Save(), want);
    // A string length beyond the limit or the data.
    ax::PropertyBag one;
    one.Write("T", Variant::Str("abc"));
    std::vector<uint8_t> s = one.Save();
    // Positions count back from the end, where the only property's value lies: size - 6 to size -
    // 4 are the bytes just before the last three.
    s[s.size() - 5] = 0xFF;
    s[s.size() - 4] = 0xFF;
    s[s.size() - 6] = 0xFE;
    EXPECT_EQ(defaults.Load(s.data(), s.size()), E_FAIL);
    EXPECT_EQ(defaults.Save(), want);
}

TEST(ActiveXPictures, PictureOverABitmapOwnedOrBorrowed) {
    // Counts are compared with this starting value, so bitmap objects that already exist do not
    // matter.
    size_t before = os::bitmap::ObjectCount();
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(96, 48, 1, 32, nullptr);
    ASSERT_NE(bm, 0u);
    {
        Ptr<ax::IPicture> borrowed;
        ASSERT_EQ(ax::CreatePicture(bm, 0, false, IID_IPicture, borrowed.put_void()), S_OK);
        uint32_t h = 0;
        int16_t type = 0;
        int32_t width = 0, height = 0;
        borrowed->get_Handle(&h);
        borrowed->get_Type(&type);
        borrowed->get_Width(&width);
        borrowed->get_Height(&height);
        EXPECT_EQ(h, bm);
        EXPECT_EQ(type, ax::PICTYPE_BITMAP);
        // Sizes are in hundredths of a millimetre: at 96 pixels to the inch, 96 pixels are 2540
        // and 48 are 1270.
        EXPECT_EQ(width, 2540);
        EXPECT_EQ(height, 1270);
        Ptr<IDispatch> disp = borrowed.As<IDispatch>(IID_IPictureDisp);
        ASSERT_TRUE(disp);
        Variant r;
        DispParams none;
        ASSERT_EQ(disp->Invoke(3, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
        EXPECT_EQ(r.iVal, ax::PICTYPE_BITMAP);
        // The properties can be read through IDispatch but this put is turned away as an unknown
        // member.
        EXPECT_EQ(disp->Invoke(4, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &none, &r, nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);
    }
    EXPECT_EQ(os::bitmap::ObjectCount(), before + 1); // borrowed: still there
    {
        Ptr<ax::IPicture> owned;
        // The handle is still valid because the borrowed picture left it alone. From here the
        // picture owns it, so bm must not be used after the scope ends.
        ASSERT_EQ(ax::CreatePicture(bm, 0, true, IID_IPicture, owned.put_void()), S_OK);
    }
    EXPECT_EQ(os::bitmap::ObjectCount(), before); // owned: deleted with the picture
    Ptr<ax::IPicture> empty;
    // A zero handle is accepted, even with ownership asked for, and makes a picture of type none.
    ASSERT_EQ(ax::CreatePicture(0, 0, true, IID_IPicture, empty.put_void()), S_OK);
    int16_t type = 9;
    empty->get_Type(&type);
    EXPECT_EQ(type, ax::PICTYPE_NONE);
}

TEST(ActiveXModule, TheCallersModuleComesBackOnEveryWayOut) {
    ax::ModuleState a{"a", nullptr}, b{"b", nullptr};
    // The module found on entry is remembered, not assumed to be null, because a guard must put
    // back whatever was there.
    ax::ModuleState* outer = ax::CurrentModule();
    {
        ax::ModuleGuard ga(&a);
        EXPECT_EQ(ax::CurrentModule(), &a);
        // Unwinding destroys gb before the handler runs, so a is current again by the time the
        // exception has been caught.
        try {
            ax::ModuleGuard gb(&b);
            EXPECT_EQ(ax::CurrentModule(), &b);
            throw std::runtime_error("member failed");
        } catch (const std::exception&) {
        }
        EXPECT_EQ(ax::CurrentModule(), &a);
    }
    EXPECT_EQ(ax::CurrentModule(), outer);
}

class ActiveXContainer : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows and classes are shared by the whole process, so each test starts from empty
        // tables. The class must then be registered before the form can be created.
        w::ResetAll();
        os::clock::UseVirtualClock(100000);
        ASSERT_TRUE(w::RegisterClass("AxForm", nullptr));
        // A popup without border or caption has its client area at its own corner, so screen
        // positions in the tests are simply 100 plus the place inside the form.
        form = w::CreateWindowEx(0, "AxForm", "form", w::WS_POPUP | w::WS_VISIBLE, 100, 100, 300, 200, 0, 0, 0, nullptr);
        ASSERT_NE(form, 0u);
    }
    void TearDown() override { w::ResetAll(); }
    w::HWND form = 0;
};

TEST_F(ActiveXContainer, StockMouseEventsReachTheHostsSink) {
    Ptr<IUnknown> ctl = MakeColourControl();
    std::vector<std::string> got;
    {
        // The container has its own scope while ctl lives outside it, so the control can still be
        // asked about its state once the container is gone.
        ax::Container box(form);
        // This is set before the control is added, so it causes no notice of its own in
        // ambientNotes.
        box.SetAmbient(ax::DISPID_AMBIENT_PALETTE, Variant::I4(0));
        int site = box.Add(ctl.get(), w::Rect{20, 30, 120, 90});
        ASSERT_EQ(site, 0);
        ColourControl* c = Impl(ctl.get());
        ASSERT_NE(c->Window(), 0u);
        EXPECT_EQ(w::GetParent(c->Window()), form);
        int32_t hwnd = 0;
        c->GetHWnd(&hwnd);
        EXPECT_EQ(uint32_t(hwnd), c->Window());
        // The name is captured by value because the parameter ends when this outer lambda returns.
        // The arguments are button, shift, x and y: the first two are 16-bit and read from iVal,
        // the others from lVal.
        auto mouse = [&](const char* name) {
            return [&got, name](std::vector<Variant>& a) {
                got.push_back(std::string(name) + " " + std::to_string(a[0].iVal) + " " + std::to_string(a[1].iVal) + " " +
                              std::to_string(a[2].lVal) + "," + std::to_string(a[3].lVal));
            };
        };
        // The generated handlers for two events, a plain one for the third.
        ITestEvents_Handlers h;
        h.MouseDown = [&](int16_t button, int16_t shift, int32_t x, int32_t y) {
            got.push_back("down " + std::to_string(button) + " " + std::to_string(shift) + " " + std::to_string(x) + "," +
                          std::to_string(y));
        };
        h.Click = [&] { got.push_back("click"); };
        ITestEvents_Bind(box.Sink(site), h);
        box.Sink(site).On(ax::DISPID_MOUSEUP, mouse("up"));
        w::PumpMessages();
        w::input::Key(w::VK_SHIFT, true);
        // On the screen this is 135, 155. Taking off the form's 100, 100 and the control's 20, 30
        // leaves 15, 25, the position the events report. Shift is held around the click, hence the
        // second 1.
        w::input::Click(100 + 20 + 15, 100 + 30 + 25);
        w::input::Key(w::VK_SHIFT, false);
        w::PumpMessages();
        EXPECT_EQ(got, (std::vector<std::string>{"down 1 1 15,25", "up 1 1 15,25", "click"}));
        // The ambient notice: all of them when sited, then the one that changed.
        box.SetAmbient(ax::DISPID_AMBIENT_PALETTE, Variant::I4(5));
        EXPECT_EQ(c->ambientNotes, (std::vector<DISPID>{DISPID_UNKNOWN, ax::DISPID_AMBIENT_PALETTE}));
        Variant pal;
        // The control asks its site for the value, so it sees the new 5 and not the 0 it was sited
        // with.
        ASSERT_EQ(c->GetAmbientProperty(ax::DISPID_AMBIENT_PALETTE, &pal), S_OK);
        EXPECT_EQ(pal.lVal, 5);
        // Its surface shows what it drew.
        os::gdi::HDC dc = os::gdi::GetDC(c->Window());
        // The control is 100 by 60, so this is its middle, well inside the area OnDraw fills.
        EXPECT_EQ(os::gdi::GetPixel(dc, 50, 30), c->colour);
        os::gdi::ReleaseDC(c->Window(), dc);
        // Disabled, it hears nothing.
        got.clear();
        c->SetEnabled(VARIANT_FALSE);
        // The same point as before, so the disabled state is all that can silence the events.
        w::input::Click(100 + 20 + 15, 100 + 30 + 25);
        w::PumpMessages();
        EXPECT_TRUE(got.empty());
    }
    // The container took its window and its sink away.
    EXPECT_EQ(Impl(ctl.get())->Window(), 0u);
    EXPECT_EQ(Impl(ctl.get())->Events().SinkCount(), 0u);
}

TEST_F(ActiveXContainer, ControlsGetWindowsAgainAfterTheTablesWereReset) {
    for (int round = 0; round < 2; ++round) {
        // The first round uses the form the fixture made. By the second, the earlier container and
        // control are already destroyed, as they are local to the loop body, so no live control
        // loses its window to the reset.
        if (round) SetUp(); // forgets every class, the controls' one too
        Ptr<IUnknown> ctl = MakeColourControl();
        ax::Container box(form);
        HRESULT hr = E_FAIL;
        ASSERT_EQ(box.Add(ctl.get(), w::Rect{0, 0, 10, 10}, &hr), 0) << round;
        EXPECT_EQ(hr, S_OK);
        EXPECT_NE(Impl(ctl.get())->Window(), 0u);
    }
}

TEST_F(ActiveXContainer, InvisibleControlsAreSitedWithoutAWindow) {
    Ptr<IUnknown> ctl = MakeColourControl(false);
    ax::Container box(form);
    HRESULT hr = E_FAIL;
    // Site 0 is a success. S_FALSE tells the caller that the control was added but has no window,
    // whereas an object that is no control gives -1 and an error.
    EXPECT_EQ(box.Add(ctl.get(), w::Rect{0, 0, 10, 10}, &hr), 0);
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(Impl(ctl.get())->Window(), 0u);
    Ptr<ITypeLib> notAControl;
    RegisterTypeLib(&VXTESTLib_Library());
    LoadRegTypeLib(LIBID_VXTESTLib, 8, 0, 9, notAControl.put());
    EXPECT_EQ(box.Add(notAControl.get(), w::Rect{}, &hr), -1);
    EXPECT_EQ(hr, E_NOINTERFACE);
    UnRegisterTypeLib(LIBID_VXTESTLib, 8, 0, 9);
}

} // namespace

namespace {

TEST(ActiveXModule, EachControlFileKeepsItsOwnState) {
    using Get = ax::ModuleState* (*)();
    using Frame = ax::ModuleState* (*)(bool);
    os::Handle a = os::module::LoadLibrary(VX_TESTCTL), b = os::module::LoadLibrary(VX_TESTCTL2);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The casts are unchecked, so Get and Frame must match the signatures the libraries export.
    // The pointers are tested before the first call.
    auto stateA = reinterpret_cast<Get>(os::module::GetProcAddress(a, "VX_TestModuleState"));
    auto stateB = reinterpret_cast<Get>(os::module::GetProcAddress(b, "VX_TestModuleState"));
    auto frameA = reinterpret_cast<Frame>(os::module::GetProcAddress(a, "VX_TestMemberFrame"));
    ASSERT_TRUE(stateA && stateB && frameA);
    EXPECT_NE(stateA(), stateB()); // not merged by the dynamic linker
    ax::ModuleState mine{"host", nullptr};
    ax::ModuleGuard guard(&mine);
    // Inside the library's member its own state is current; on return the host's must be back.
    // With true the member throws instead, and the host's state must be restored on that path as
    // well.
    EXPECT_EQ(frameA(false), stateA());
    EXPECT_EQ(ax::CurrentModule(), &mine);
    EXPECT_THROW(frameA(true), std::runtime_error);
    EXPECT_EQ(ax::CurrentModule(), &mine);
}

} // namespace
