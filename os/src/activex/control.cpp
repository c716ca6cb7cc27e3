// The control base, module state, event sinks and the minimal container.
#include "os/activex.h"
#include "os/gdi.h"

namespace os::activex {

// ---- module state ----
namespace {
ModuleState g_processState{"process", nullptr};
ModuleState* g_current = &g_processState;
} // namespace

// Module code asks here which module it runs for. The pointer starts at the process state and is
// changed only by ModuleGuard, so it is never null.
ModuleState* CurrentModule() { return g_current; }
ModuleGuard::ModuleGuard(ModuleState* state) : saved_(g_current) {
    AssertThread();
    // A null state selects the process state. Guards nest by each keeping the pointer it replaced,
    // so they must be destroyed in reverse order of creation, as locals on the stack are.
    g_current = state ? state : &g_processState;
}
ModuleGuard::~ModuleGuard() { g_current = saved_; }

// ---- control ----
namespace {

constexpr const char* kControlProp = "VX_Control";

int16_t ShiftState(uintptr_t wParam) {
    int16_t s = 0;
    if (wParam & os::window::MK_SHIFT) s |= SHIFT_MASK;
    if (wParam & os::window::MK_CONTROL) s |= CTRL_MASK;
    // The Alt key is not among the MK_ flags in wParam, so it is read from the keyboard; a
    // negative result means the key is down. Shift and Alt together give SHIFT_MASK | 4.
    if (os::window::GetKeyState(os::window::VK_MENU) < 0) s |= 4;
    return s;
}

} // namespace

Control::Control(IUnknown* outer, const IID& events, bool windowed)
    : Object(outer), events_(Controlling(), events), safety_(Controlling()), windowed_(windowed) {}

Control::~Control() {
    if (window_) {
        os::window::RemoveProp(window_, kControlProp);
        // std::exchange clears window_ before DestroyWindow runs, so code reached from the
        // destruction already sees a control without a window. With the property gone too, Proc
        // hands late messages to DefWindowProc.
        os::window::DestroyWindow(std::exchange(window_, 0));
    }
}

// The interfaces common to controls are answered first, so LookupOwn cannot replace them; it sees
// only the ids not matched here. IObjectSafety is served by the member safety_, not by the control
// itself.
void* Control::Lookup(const IID& iid) {
    if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    if (iid == IID_IVxControl) return static_cast<IVxControl*>(this);
    if (iid == IID_IObjectSafety) return static_cast<IObjectSafety*>(&safety_);
    return LookupOwn(iid);
}

// A control has one event interface, the one its constructor was given; any other id gives
// CONNECT_E_NOCONNECTION. The caller receives a counted reference to the member events_ and has to
// release it.
HRESULT Control::FindConnectionPoint(const IID& iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IID mine;
    events_.GetConnectionInterface(&mine);
    if (!(iid == mine)) return CONNECT_E_NOCONNECTION;
    *out = &events_;
    events_.AddRef();
    return S_OK;
}

HRESULT Control::SetAmbient(IDispatch* ambient) {
    ambient_ = Ptr<IDispatch>(ambient);
    // DISPID_UNKNOWN says that any of the ambient properties may have changed. It is sent for a
    // null ambient as well, after which GetAmbientProperty answers DISP_E_MEMBERNOTFOUND.
    AmbientChanged(DISPID_UNKNOWN);
    return S_OK;
}

HRESULT Control::AmbientChanged(DISPID dispid) {
    OnAmbientPropertyChange(dispid);
    if (window_) os::window::InvalidateRect(window_, nullptr, true);
    return S_OK;
}

HRESULT Control::GetAmbientProperty(DISPID dispid, Variant* out) {
    if (!out) return E_POINTER;
    if (!ambient_) return DISP_E_MEMBERNOTFOUND;
    DispParams none;
    return ambient_->Invoke(dispid, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

// Creates the child window once: a second call finds window_ set and returns S_OK without moving
// it. A windowless control returns S_FALSE, which is a success code, so Container::Add still keeps
// it.
HRESULT Control::Activate(HWND parent, const Rect& r) {
    AssertThread();
    if (!windowed_) return S_FALSE;
    if (window_) return S_OK;
    // Asked each time: the window tables may have been reset since.
    os::window::WndClass c;
    if (!os::window::GetClassInfo(kWindowClass, &c) || c.proc != &Control::Proc) {
        c = {};
        c.name = kWindowClass;
        c.style = os::window::CS_DBLCLKS;
        c.proc = &Control::Proc;
        if (!os::window::RegisterClassEx(c)) return E_FAIL;
    }
    window_ = os::window::CreateWindowEx(0, kWindowClass, "", os::window::WS_CHILD | os::window::WS_VISIBLE, r.left,
                                         r.top, r.right - r.left, r.bottom - r.top, parent, 0, 0, nullptr);
    if (!window_) return E_FAIL;
    // Proc finds the control through this property. Messages that arrive before it is set, such as
    // those sent during creation, get default handling.
    os::window::SetProp(window_, kControlProp, intptr_t(this));
    // SetEnabled only records the flag while there is no window, so a control disabled before
    // activation has it applied here.
    if (!enabled_) os::window::EnableWindow(window_, false);
    os::window::InvalidateRect(window_, nullptr, true);
    return S_OK;
}

HRESULT Control::Deactivate() {
    if (window_) {
        os::window::RemoveProp(window_, kControlProp);
        os::window::DestroyWindow(std::exchange(window_, 0));
    }
    return S_OK;
}

HRESULT Control::GetEnabled(VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Control::SetEnabled(VARIANT_BOOL enabled) {
    // Any nonzero value enables, so a caller passing 1 works as well as one passing VARIANT_TRUE
    // (-1).
    enabled_ = enabled != 0;
    if (window_) os::window::EnableWindow(window_, enabled_);
    return S_OK;
}

HRESULT Control::GetHWnd(int32_t* out) {
    if (!out) return E_POINTER;
    *out = int32_t(window_);
    return S_OK;
}

void Control::OnDraw(os::gdi::HDC dc, const Rect& bounds) {
    os::gdi::HBRUSH b = os::gdi::CreateSolidBrush(0xFFFFFF);
    os::gdi::Rect r{bounds.left, bounds.top, bounds.right, bounds.bottom};
    os::gdi::FillRect(dc, &r, b);
    os::gdi::DeleteObject(b);
}

void Control::Mouse(DISPID event, uintptr_t wParam, intptr_t lParam, int16_t button) {
    // Each half of lParam is a signed 16-bit coordinate, negative left of or above the window.
    // 0x0005FFFE gives x = -2 and y = 5; without the casts x would be 65534.
    int32_t x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
    events_.Fire(event, {Variant::I2(button), Variant::I2(ShiftState(wParam)), Variant::I4(x), Variant::I4(y)});
}

intptr_t Control::Proc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* self = reinterpret_cast<Control*>(os::window::GetProp(window, kControlProp));
    if (!self) return os::window::DefWindowProc(window, message, wParam, lParam);
    // Events may release the control: keep it for the message.
    Ptr<IUnknown> keep(self->Controlling());
    intptr_t result = 0;
    if (self->OnMessage(message, wParam, lParam, &result)) return result;
    return self->BaseMessage(message, wParam, lParam);
}

intptr_t Control::BaseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    using namespace os::window;
    // Copied because drawing or an event handler may call Deactivate, which clears window_.
    // ReleaseDC and DefWindowProc then still get the handle the message came for.
    HWND window = window_;
    // A move has no single button of its own, so it reports the set of those held: left and right
    // together give BUTTON_LEFT | BUTTON_RIGHT, none gives 0.
    auto held = [&] {
        int16_t b = 0;
        if (wParam & MK_LBUTTON) b |= BUTTON_LEFT;
        if (wParam & MK_RBUTTON) b |= BUTTON_RIGHT;
        if (wParam & MK_MBUTTON) b |= BUTTON_MIDDLE;
        return b;
    };
    switch (message) {
    case WM_PAINT: {
        os::gdi::HDC dc = os::gdi::GetDC(window);
        if (dc) {
            Rect r;
            GetClientRect(window, &r);
            OnDraw(dc, r);
            os::gdi::ReleaseDC(window, dc);
        }
        return DefWindowProc(window, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN: Mouse(DISPID_MOUSEDOWN, wParam, lParam, BUTTON_LEFT); return 0;
    case WM_RBUTTONDOWN: Mouse(DISPID_MOUSEDOWN, wParam, lParam, BUTTON_RIGHT); return 0;
    case WM_MBUTTONDOWN: Mouse(DISPID_MOUSEDOWN, wParam, lParam, BUTTON_MIDDLE); return 0;
    case WM_LBUTTONUP:
        Mouse(DISPID_MOUSEUP, wParam, lParam, BUTTON_LEFT);
        // Click follows MouseUp. The MouseUp handler may already have released the control; the
        // reference held in Proc keeps events_ alive for this second call.
        events_.Fire(DISPID_CLICK);
        return 0;
    case WM_RBUTTONUP: Mouse(DISPID_MOUSEUP, wParam, lParam, BUTTON_RIGHT); return 0;
    case WM_MBUTTONUP: Mouse(DISPID_MOUSEUP, wParam, lParam, BUTTON_MIDDLE); return 0;
    // With CS_DBLCLKS the second press arrives as this message in place of WM_LBUTTONDOWN, so no
    // MouseDown is fired for it.
    case WM_LBUTTONDBLCLK: events_.Fire(DISPID_DBLCLICK); return 0;
    case WM_MOUSEMOVE: Mouse(DISPID_MOUSEMOVE, wParam, lParam, held()); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
    }
}

// ---- event sinks ----
void* EventSink::Lookup(const IID& iid) {
    // The event interface is called through IDispatch, so its own id is answered with the same
    // pointer.
    if (iid == IID_IDispatch || iid == events_) return static_cast<IDispatch*>(this);
    return nullptr;
}
HRESULT EventSink::GetTypeInfoCount(uint32_t* n) {
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
}
HRESULT EventSink::GetTypeInfo(uint32_t, LCID, ITypeInfo** out) {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
}
// Events arrive by DISPID, so names are never resolved.
HRESULT EventSink::GetIDsOfNames(const IID&, const OLECHAR* const*, uint32_t, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT EventSink::Invoke(DISPID dispid, const IID&, LCID, uint16_t, DispParams* params, Variant*, ExcepInfo*,
                          uint32_t*) {
    auto it = handlers_.find(dispid);
    if (it == handlers_.end()) return S_OK; // events nobody listens to are fine
    std::vector<Variant> args;
    // COM stores arguments last first, so they are walked backwards to give handlers the declared
    // order: arguments 1, 2, 3 arrive as {3, 2, 1} and are pushed as 1, 2, 3.
    if (params && params->rgvarg)
        for (uint32_t i = params->cArgs; i-- > 0;) args.push_back(params->rgvarg[i]);
    Handler h = it->second; // the handler may replace itself
    h(args);
    return S_OK;
}
Ptr<EventSink> MakeEventSink(const IID& events) {
    IDispatch* d = nullptr;
    if (FAILED(CreateObject<EventSink>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d), events))) return {};
    // Attach takes over the reference that CreateObject returned, without adding another. If
    // creation fails the result is an empty Ptr.
    return Ptr<EventSink>::Attach(static_cast<EventSink*>(d));
}

// ---- container ----
class Container::Ambient final : public Object, public IDispatch {
public:
    explicit Ambient(IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN
    std::map<DISPID, Variant> values;
    HRESULT GetTypeInfoCount(uint32_t* n) override { if (!n) return E_POINTER; *n = 0; return S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override { if (out) *out = nullptr; return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR* const*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, const IID&, LCID, uint16_t flags, DispParams*, Variant* result, ExcepInfo*,
                   uint32_t*) override {
        // Ambient properties are read-only to controls: a call without the property-get flag is
        // refused, and so is an id the container has not set. Values are written only by
        // Container::SetAmbient.
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        auto it = values.find(id);
        if (it == values.end()) return DISP_E_MEMBERNOTFOUND;
        if (result) *result = it->second;
        return S_OK;
    }

private:
    void* Lookup(const IID& iid) override { return iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr; }
};

Container::Container(HWND frame) : frame_(frame) {
    Ptr<IDispatch> a;
    CreateObject<Ambient>(nullptr, IID_IDispatch, reinterpret_cast<void**>(a.put()));
    // ambientImpl_ is a plain pointer to the object that ambient_ owns, kept to reach its values
    // map. It is valid only as long as ambient_ holds that object.
    ambientImpl_ = static_cast<Ambient*>(a.get());
    ambient_ = std::move(a);
}

Container::~Container() {
    for (Site& s : sites_) {
        // The sink is disconnected first so that events fired while the window goes down do not
        // reach it. The ambient is dropped last, since a control may outlive its container.
        if (s.point) s.point->Unadvise(s.cookie);
        s.control->Deactivate();
        s.control->SetAmbient(nullptr);
    }
}

// Returns the index of the new site, or -1 with the reason in hr, which may be null. The ambient
// and the sink are connected before Activate, so the control can read its properties and be heard
// while it starts.
int Container::Add(IUnknown* control, const Rect& rect, HRESULT* hr) {
    AssertThread();
    HRESULT dummy;
    if (!hr) hr = &dummy;
    if (!control) { *hr = E_POINTER; return -1; }
    Site s;
    *hr = control->QueryInterface(IID_IVxControl, reinterpret_cast<void**>(s.control.put()));
    if (FAILED(*hr)) return -1;
    s.control->SetAmbient(ambient_.get());
    IID events;
    s.control->EventInterface(&events);
    s.sink = MakeEventSink(events);
    Ptr<IConnectionPointContainer> cpc = Ptr<IUnknown>(control).As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    // Events are optional: a control without a matching connection point is still added, with an
    // empty point. That is why point is tested before each Unadvise.
    if (cpc && SUCCEEDED(cpc->FindConnectionPoint(events, s.point.put())))
        s.point->Advise(static_cast<IDispatch*>(s.sink.get()), &s.cookie);
    *hr = s.control->Activate(frame_, rect);
    if (FAILED(*hr)) {
        if (s.point) s.point->Unadvise(s.cookie);
        s.control->SetAmbient(nullptr);
        return -1;
    }
    sites_.push_back(std::move(s));
    return int(sites_.size() - 1);
}

// The pointer is borrowed: no reference is added for the caller. An index out of range, such as
// the -1 of a failed Add, gives null.
IUnknown* Container::ControlAt(int site) const {
    return site >= 0 && size_t(site) < sites_.size() ? sites_[size_t(site)].control.get() : nullptr;
}

// Unlike ControlAt this throws std::out_of_range for a bad index; -1 becomes a huge size_t and is
// caught by the same check.
EventSink& Container::Sink(int site) { return *sites_.at(size_t(site)).sink.get(); }

void Container::SetAmbient(DISPID dispid, Variant value) {
    // Stored before the controls are told, so one that reads the property back from AmbientChanged
    // gets the new value.
    ambientImpl_->values[dispid] = std::move(value);
    for (Site& s : sites_) s.control->AmbientChanged(dispid);
}

} // namespace os::activex
