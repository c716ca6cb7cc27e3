// The control framework over os::com: connection points that fire events to sinks, the
// safety options interface, persisted properties (in memory and as a checked stream) and
// the picture interface over a bitmap handle. Everything runs on the os/ thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os/com.h"
#include "os/export.h"
#include "os/gdi.h"
#include "os/os.h"
#include "os/window.h"

OS_API_BEGIN
namespace os::activex {

using namespace os::com;

// Stock DISPIDs of events, properties and ambients.
inline constexpr DISPID DISPID_CLICK = -600, DISPID_DBLCLICK = -601, DISPID_KEYDOWN = -602, DISPID_KEYPRESS = -603,
    DISPID_KEYUP = -604, DISPID_MOUSEDOWN = -605, DISPID_MOUSEMOVE = -606, DISPID_MOUSEUP = -607,
    DISPID_ENABLED = -514, DISPID_HWND = -515, DISPID_AMBIENT_PALETTE = -726;
// Stock mouse event arguments: button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl.
inline constexpr int16_t BUTTON_LEFT = 1, BUTTON_RIGHT = 2, BUTTON_MIDDLE = 4, SHIFT_MASK = 1, CTRL_MASK = 2;

// ---- connection points ----
struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* out) = 0;
    // The sink must answer the event interface's IID or IDispatch. Cookies start at 1 and are
    // never reused within a point.
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0; // CONNECT_E_NOCONNECTION for an unknown cookie

protected:
    ~IConnectionPoint() = default;
};
struct IConnectionPointContainer : IUnknown {
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// The point of one event interface, owned by its control (counted through the control).
// Fire calls every sink advised when the round starts, in Advise order, before it returns;
// a sink unadvised during the round (by itself or another) is not called after that.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown* owner, const IID& events) : owner_(owner), events_(events) {}
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    HRESULT QueryInterface(const IID& iid, void** out) override;
    uint32_t AddRef() override { return owner_->AddRef(); }
    uint32_t Release() override { return owner_->Release(); }
    HRESULT GetConnectionInterface(IID* out) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;
    // Arguments in declared order.
    void Fire(DISPID dispid, std::vector<Variant> args = {});
    size_t SinkCount() const;

private:
    struct Sink {
        uint32_t cookie;
        IDispatch* sink; // one reference; null once unadvised
    };
    IUnknown* owner_;
    IID events_;
    std::vector<Sink> sinks_;
    uint32_t nextCookie_ = 1;
    int firing_ = 0;
};

// ---- safety options ----
inline constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1, INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;
struct IObjectSafety : IUnknown {
    virtual HRESULT GetInterfaceSafetyOptions(const IID& iid, uint32_t* supported, uint32_t* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(const IID& iid, uint32_t mask, uint32_t enabled) = 0;

protected:
    ~IObjectSafety() = default;
};
// The controls' answer, kept as data: both options supported and enabled for every
// interface, any setting accepted. The controls are for trusted hosts (no script host
// exists here); this is what such hosts read, not a promise of safety.
class ObjectSafety final : public IObjectSafety {
public:
    explicit ObjectSafety(IUnknown* owner, uint32_t options = 3) : owner_(owner), options_(options) {}
    HRESULT QueryInterface(const IID& iid, void** out) override { return owner_->QueryInterface(iid, out); }
    uint32_t AddRef() override { return owner_->AddRef(); }
    uint32_t Release() override { return owner_->Release(); }
    HRESULT GetInterfaceSafetyOptions(const IID& iid, uint32_t* supported, uint32_t* enabled) override;
    HRESULT SetInterfaceSafetyOptions(const IID& iid, uint32_t mask, uint32_t enabled) override;

private:
    IUnknown* owner_;
    uint32_t options_;
};

// ---- persisted properties ----
// Named values of I2, I4, R4, R8, BOOL, BSTR and UI1. The stream form: "VXPB", a 16-bit
// version, a 32-bit count, then per property a 16-bit name length, the UTF-8 name, a 16-bit
// VT and the value (a string as a 32-bit length and UTF-8 bytes), little-endian.
class PropertyBag {
public:
    static constexpr uint16_t kVersion = 1;
    static constexpr uint32_t kMaxCount = 4096, kMaxName = 255, kMaxText = 1u << 20;
    HRESULT Write(const std::string& name, const Variant& value); // DISP_E_BADVARTYPE for other types
    // Converted to vt (VT_VARIANT: as stored); E_INVALIDARG when absent.
    HRESULT Read(const std::string& name, VARTYPE vt, Variant* out) const;
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    size_t Size() const { return values_.size(); }
    std::vector<uint8_t> Save() const;
    // Replaces the contents only when the whole stream reads: every length and count is
    // checked; a bad stream answers E_FAIL (or the version's mismatch, E_UNEXPECTED) and
    // leaves the bag as it was.
    HRESULT Load(const uint8_t* data, size_t size);

private:
    std::map<std::string, Variant> values_;
};

// ---- pictures ----
inline constexpr int16_t PICTYPE_NONE = 0, PICTYPE_BITMAP = 1;
struct IPicture : IUnknown {
    virtual HRESULT get_Handle(uint32_t* out) = 0;
    virtual HRESULT get_hPal(uint32_t* out) = 0;
    virtual HRESULT get_Type(int16_t* out) = 0;
    virtual HRESULT get_Width(int32_t* out) = 0;  // in HIMETRIC at 96 dpi
    virtual HRESULT get_Height(int32_t* out) = 0;

protected:
    ~IPicture() = default;
};
// IPictureDisp is the dispatch form: DISPIDs 0 Handle, 2 hPal, 3 Type, 4 Width, 5 Height.
// A picture over an os::bitmap handle (0: no bitmap), owned (deleted with the picture) or
// borrowed; *out answers IPicture, or IPictureDisp when asked for it.
HRESULT CreatePicture(uint32_t bitmap, uint32_t palette, bool own, const IID& iid, void** out);

// ---- module state ----
// A control file's own state (its type library cache, resources, conversion buffers). Each
// control file keeps one in a static library linked with hidden visibility; a member runs
// with its file's state current (ModuleGuard), and the caller's comes back on every way out.
struct ModuleState {
    const char* name = "";
    void* data = nullptr;
};
ModuleState* CurrentModule();
class ModuleGuard {
public:
    explicit ModuleGuard(ModuleState* state);
    ~ModuleGuard();
    ModuleGuard(const ModuleGuard&) = delete;
    ModuleGuard& operator=(const ModuleGuard&) = delete;

private:
    ModuleState* saved_;
};

// ---- controls and their container ----
using os::window::HWND;
using os::window::Rect;

// What the container asks of a control (our own interface).
inline constexpr IID IID_IVxControl{0x6C1A52E0, 0x31B7, 0x4E59, {0x9D, 0x2E, 0x41, 0x7A, 0xC0, 0x3B, 0x55, 0x10}};
struct IVxControl : IUnknown {
    // Gives the control its site's ambient properties (a dispatch of them, may be null).
    virtual HRESULT SetAmbient(IDispatch* ambient) = 0;
    // In-place activation: a windowed control makes its window as a child of parent at rect;
    // an invisible one answers S_FALSE.
    virtual HRESULT Activate(HWND parent, const Rect& rect) = 0;
    virtual HRESULT Deactivate() = 0;
    // An ambient changed (DISPID_UNKNOWN: any of them).
    virtual HRESULT AmbientChanged(DISPID dispid) = 0;
    virtual HWND Window() = 0;
    virtual HRESULT EventInterface(IID* out) = 0;

protected:
    ~IVxControl() = default;
};

// The base of a control: one event point, safety options, stock Enabled and hWnd, ambient
// properties, and for a windowed control an os/ child window with its own surface, painted
// through OnDraw, whose mouse input the base turns into the stock events. A derived class
// answers its own interfaces in LookupOwn and repeats OS_COM_FORWARD_UNKNOWN.
class Control : public Object, public IConnectionPointContainer, public IVxControl {
public:
    Control(IUnknown* outer, const IID& events, bool windowed);
    OS_COM_FORWARD_UNKNOWN
    ConnectionPoint& Events() { return events_; }
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override;
    HRESULT SetAmbient(IDispatch* ambient) override;
    HRESULT Activate(HWND parent, const Rect& rect) override;
    HRESULT Deactivate() override;
    HRESULT AmbientChanged(DISPID dispid) override;
    HWND Window() override { return window_; }
    HRESULT EventInterface(IID* out) override { return events_.GetConnectionInterface(out); }
    // Stock properties.
    HRESULT GetEnabled(VARIANT_BOOL* out);
    HRESULT SetEnabled(VARIANT_BOOL enabled);
    HRESULT GetHWnd(int32_t* out);
    // An ambient property of the site, as the container's dispatch answers it.
    HRESULT GetAmbientProperty(DISPID dispid, Variant* out);
    static constexpr const char* kWindowClass = "VX_ActiveXControl";

protected:
    ~Control() override;
    virtual void* LookupOwn(const IID& iid) = 0;
    virtual void OnDraw(os::gdi::HDC dc, const Rect& bounds);
    virtual void OnAmbientPropertyChange(DISPID) {}
    // A windowed control's own handling of its window's messages, before the base's: true
    // when it answered the message (with *result).
    virtual bool OnMessage(uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }
    // The base's handling of a message: painting through OnDraw, the stock mouse events, the
    // default window procedure.
    intptr_t BaseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    void* Lookup(const IID& iid) override;
    static intptr_t Proc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void Mouse(DISPID event, uintptr_t wParam, intptr_t lParam, int16_t button);
    ConnectionPoint events_;
    ObjectSafety safety_;
    Ptr<IDispatch> ambient_;
    bool windowed_;
    bool enabled_ = true;
    HWND window_ = 0;
};

// A dispatch whose Invoke calls handlers by DISPID with the arguments in declared order.
class EventSink final : public Object, public IDispatch {
public:
    using Handler = std::function<void(std::vector<Variant>& args)>;
    explicit EventSink(IUnknown* outer, const IID& events) : Object(outer), events_(events) {}
    OS_COM_FORWARD_UNKNOWN
    void On(DISPID dispid, Handler handler) { handlers_[dispid] = std::move(handler); }
    HRESULT GetTypeInfoCount(uint32_t* n) override;
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override;
    HRESULT GetIDsOfNames(const IID&, const OLECHAR* const*, uint32_t, LCID, DISPID*) override;
    HRESULT Invoke(DISPID dispid, const IID& riid, LCID, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo*, uint32_t*) override;

private:
    void* Lookup(const IID& iid) override;
    IID events_;
    std::map<DISPID, Handler> handlers_;
};
Ptr<EventSink> MakeEventSink(const IID& events);

// The minimal container: sites in an os/ window, ambient properties shared by its sites,
// in-place activation of windowed controls as children of the window, and event sinks.
class Container {
public:
    explicit Container(HWND frame);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    // Sites a control (which must answer IVxControl), activates it at rect and connects a
    // sink to its events; the site's index, or -1 with the failure in *hr.
    int Add(IUnknown* control, const Rect& rect, HRESULT* hr = nullptr);
    IUnknown* ControlAt(int site) const;
    EventSink& Sink(int site);
    void SetAmbient(DISPID dispid, Variant value);
    HWND Frame() const { return frame_; }

private:
    struct Site {
        Ptr<IVxControl> control;
        Ptr<EventSink> sink;
        Ptr<IConnectionPoint> point;
        uint32_t cookie = 0;
    };
    class Ambient;
    HWND frame_;
    Ptr<IDispatch> ambient_;
    Ambient* ambientImpl_;
    std::vector<Site> sites_;
};

} // namespace os::activex
OS_API_END

namespace os::activex {
// This control file's own state: defined by the static library vxcontrolstate, which each
// control file links with hidden visibility, so the dynamic linker never merges two files'
// states. A member runs under ModuleGuard(ThisModule()).
__attribute__((visibility("hidden"))) ModuleState* ThisModule();
} // namespace os::activex
