// Engine results as control results, command availability and the engine's error texts.
#include <cstring>

#include "ctl_support.h"
#include "os/dialog.h"
#include "vx/impl.h"

namespace vx::ctl {

using namespace os::com;

HRESULT MapEngineResult(int32_t result) {
    if (result == -2) return E_OUTOFMEMORY;
    if (result == -1) return S_FALSE;
    return result;
}

HRESULT MapCommandResult(int32_t result) { return result == 0 ? S_OK : S_FALSE; }

int32_t CommandAvailability(uint32_t flags) {
    if (flags & 0x04) return VN_UI_REMOVED;
    if (!(flags & 0x01)) return VN_UI_GREYED;
    if (flags & 0x02) return VN_UI_ENABLED_CHECKED;
    return VN_UI_ENABLED;
}

IDispatch* CreateTypeLibDispatch(const Guid& library, const IID& iid, IUnknown* outer, void* implementation) {
    Ptr<ITypeLib> lib;
    if (FAILED(LoadRegTypeLib(library, 8, 0, 9, lib.put())) || !lib) {
        os::dialog::MessageBox(0, "Can't find type library.", "", os::dialog::MB_OK);
        return nullptr;
    }
    Ptr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfoOfGuid(iid, info.put())) || !info) return nullptr;
    Ptr<IUnknown> object;
    if (FAILED(CreateStdDispatch(outer, implementation, info.get(), object.put())) || !object) return nullptr;
    IDispatch* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return nullptr;
    return dispatch;
}

namespace {

constexpr int32_t kTextSize = 1024;

} // namespace

HRESULT EngineErrorText(int32_t code, BSTR* out) {
    int32_t error = static_cast<int16_t>(static_cast<uint16_t>(code));
    if (error == 1) error = -1; // the S_FALSE that -1 became
    if (out) *out = nullptr;
    char text[kTextSize] = {};
    int32_t result = IMPL_GetErrorMessage(error, kTextSize, text);
    text[kTextSize - 1] = 0;
    if (out && text[0]) *out = NewBstr(text);
    return MapEngineResult(result);
}

HRESULT EngineLastErrorText(BSTR* out) {
    if (out) *out = nullptr;
    char text[kTextSize] = {};
    int32_t result = IMPL_GetLastError(kTextSize, text);
    text[kTextSize - 1] = 0;
    if (out && text[0]) *out = NewBstr(text);
    return MapEngineResult(result);
}

void ThrowEngineError(const char* control, int32_t code) {
    if (code == 0) return;
    Bstr text;
    EngineErrorText(code, text.put());
    RaiseError(code, text.Utf8(), control ? control : "");
    throw EngineError{code};
}

int32_t SetEngineErrorInfo(int32_t code) {
    if (code == 0) return 0;
    Ptr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put())) && create) {
        Bstr text;
        EngineErrorText(code, text.put());
        create->SetDescription(text.get());
        Ptr<IErrorInfo> info = create.As<IErrorInfo>(IID_IErrorInfo);
        if (info) SetErrorInfo(0, info.get());
    }
    return code > 0 ? -code : code;
}

bool SetLastEngineErrorInfo() {
    Bstr text;
    EngineLastErrorText(text.put());
    if (!text.get() || text.Utf8().empty() || text.Utf8() == "[string not available]") return false;
    Ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) return false;
    create->SetDescription(text.get());
    Ptr<IErrorInfo> info = create.As<IErrorInfo>(IID_IErrorInfo);
    if (!info) return false;
    SetErrorInfo(0, info.get());
    return true;
}

} // namespace vx::ctl
