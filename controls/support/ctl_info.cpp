// The version exchange of the default interfaces' member ControlInfo.
#include "ctl_support.h"

namespace vx::ctl {

using namespace os::com;

HRESULT ControlInfo(Variant* info) {
    if (info && info->vt == (VT_BYREF | VT_VARIANT) && info->pvarVal) info = info->pvarVal;
    if (!info) return S_FALSE;
    SafeArray* array = nullptr;
    if (info->vt == (VT_ARRAY | VT_BSTR) || info->vt == (VT_ARRAY | VT_VARIANT)) array = info->parray;
    else if (info->vt == (VT_BYREF | VT_ARRAY | VT_BSTR) || info->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT))
        array = info->pparray ? *info->pparray : nullptr;
    if (!array || SafeArrayGetDim(array) != 1 || array->Count() < 2) return S_FALSE;
    // The elements are read as what the array holds: a BSTR array's first element is a
    // string by its type, a VARIANT array's must say so.
    if (array->vt != VT_BSTR && array->vt != VT_VARIANT) return S_FALSE;
    if (FAILED(SafeArrayLock(array))) return S_FALSE;
    std::string version = std::string(kControlVersion).substr(0, 10);
    HRESULT hr = S_FALSE;
    if (array->vt == VT_VARIANT) {
        auto* elements = static_cast<Variant*>(array->data);
        if (elements[0].vt == VT_BSTR) {
            elements[1] = Variant::Str(version);
            hr = S_OK;
        }
    } else {
        auto* elements = static_cast<BSTR*>(array->data);
        SysFreeString(elements[1]);
        elements[1] = SysAllocStringUtf8(version);
        hr = S_OK;
    }
    SafeArrayUnlock(array);
    return hr;
}

} // namespace vx::ctl
