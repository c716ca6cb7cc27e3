// What the auxiliary controls ask of a bound view control, late bound through the view's
// dual feature interfaces by DISPID, so a control needs nothing of the view's library but
// the interface ids: its document window id, the linked-window list, and binding it to a
// document control.
#pragma once

#include <cstdint>

#include "os/com.h"

namespace vx::ctl {

using os::com::HRESULT;

inline constexpr os::com::IID IID_IActivePage{0xA26D0E01, 0x8D16, 0x11D1, {0x81, 0x0B, 0x02, 0x07, 0x01, 0x19, 0x0C, 0x00}};
inline constexpr os::com::IID IID_IMiscellaneous{0xA26D0E07, 0x8D16, 0x11D1, {0x81, 0x0B, 0x02, 0x07, 0x01, 0x19, 0x0C, 0x00}};
inline constexpr os::com::DISPID kDispDocwinID = 10, kDispAddLinkCtrl = 0x14, kDispBindToDocumentControl = 2;

namespace viewlink_detail {
inline HRESULT Call(os::com::IDispatch* view, const os::com::IID& iid, os::com::DISPID id, uint16_t flags,
                    os::com::Variant* args, uint32_t count, os::com::Variant* result) {
    if (!view) return os::com::E_POINTER;
    os::com::Ptr<os::com::IDispatch> face;
    HRESULT hr = view->QueryInterface(iid, face.put_void());
    if (os::com::FAILED(hr) || !face) return os::com::FAILED(hr) ? hr : os::com::E_NOINTERFACE;
    os::com::DispParams params{args, nullptr, count, 0};
    return face->Invoke(id, os::com::GUID_NULL, 9, flags, &params, result, nullptr, nullptr);
}
} // namespace viewlink_detail

// IMiscellaneous.DocwinID of the view; 0 when it answers none.
inline uint32_t ViewDocwinId(os::com::IDispatch* view) {
    os::com::Variant result;
    if (os::com::FAILED(viewlink_detail::Call(view, IID_IMiscellaneous, kDispDocwinID, os::com::DISPATCH_PROPERTYGET,
                                              nullptr, 0, &result)))
        return 0;
    return result.vt == os::com::VT_I4 ? uint32_t(result.lVal) : 0;
}

// IMiscellaneous.Add_Link_Ctrl(window, add): the view repaints a linked window after its own.
inline HRESULT ViewLinkWindow(os::com::IDispatch* view, uint32_t window, bool add) {
    // Arguments go in reverse order.
    os::com::Variant args[2] = {os::com::Variant::Bool(add), os::com::Variant::I4(int32_t(window))};
    os::com::Variant result;
    return viewlink_detail::Call(view, IID_IMiscellaneous, kDispAddLinkCtrl, os::com::DISPATCH_METHOD, args, 2,
                                 &result);
}

// IActivePage.BindToDocumentControl(document).
inline HRESULT ViewBindToDocument(os::com::IDispatch* view, os::com::IDispatch* document) {
    os::com::Variant arg;
    arg.vt = os::com::VT_DISPATCH;
    arg.pdispVal = document; // borrowed: the callee adds its own reference
    os::com::Variant result;
    HRESULT hr = viewlink_detail::Call(view, IID_IActivePage, kDispBindToDocumentControl, os::com::DISPATCH_METHOD,
                                       &arg, 1, &result);
    arg.vt = os::com::VT_EMPTY;
    arg.pdispVal = nullptr;
    return hr;
}

} // namespace vx::ctl
