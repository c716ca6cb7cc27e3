// Error information objects and the thread's current one.
#include "os/com.h"

namespace os::com {

namespace {

// Builds error records and keeps at most one current per thread. RaiseError fills a new object
// through its ICreateErrorInfo side and passes the IErrorInfo side to SetErrorInfo, which stores a
// counted reference in t_current. GetErrorInfo moves that reference out, so a record can be
// fetched once.
class ErrorInfo final : public Object, public IErrorInfo, public ICreateErrorInfo {
public:
    explicit ErrorInfo(IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN
    HRESULT GetGUID(Guid* out) override { if (!out) return E_POINTER; *out = guid_; return S_OK; }
    HRESULT GetSource(BSTR* out) override { return Give(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return Give(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return Give(helpFile_, out); }
    HRESULT GetHelpContext(uint32_t* out) override { if (!out) return E_POINTER; *out = helpContext_; return S_OK; }
    HRESULT SetGUID(const Guid& g) override { guid_ = g; return S_OK; }
    HRESULT SetSource(const OLECHAR* s) override { source_ = Bstr::Attach(SysAllocString(s)); return S_OK; }
    HRESULT SetDescription(const OLECHAR* s) override { description_ = Bstr::Attach(SysAllocString(s)); return S_OK; }
    HRESULT SetHelpFile(const OLECHAR* s) override { helpFile_ = Bstr::Attach(SysAllocString(s)); return S_OK; }
    HRESULT SetHelpContext(uint32_t c) override { helpContext_ = c; return S_OK; }

private:
    void* Lookup(const IID& iid) override {
        if (iid == IID_IErrorInfo) return static_cast<IErrorInfo*>(this);
        if (iid == IID_ICreateErrorInfo) return static_cast<ICreateErrorInfo*>(this);
        return nullptr;
    }
    // Detaching a temporary made from the member gives the caller a string to free and leaves the
    // member in place for the next call.
    static HRESULT Give(const Bstr& b, BSTR* out) {
        if (!out) return E_POINTER;
        *out = Bstr(b).Detach();
        return S_OK;
    }
    Guid guid_;
    Bstr source_, description_, helpFile_;
    uint32_t helpContext_ = 0;
};

thread_local IErrorInfo* t_current = nullptr;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    AssertThread();
    return CreateObject<ErrorInfo>(nullptr, IID_ICreateErrorInfo, reinterpret_cast<void**>(out));
}

HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info) {
    AssertThread();
    if (reserved) return E_INVALIDARG;
    // Taken before the old record is released: if info is already the current record, releasing
    // first could destroy it.
    if (info) info->AddRef();
    if (IErrorInfo* old = std::exchange(t_current, info)) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** out) {
    AssertThread();
    if (!out) return E_POINTER;
    *out = nullptr;
    if (reserved) return E_INVALIDARG;
    *out = std::exchange(t_current, nullptr);
    return *out ? S_OK : S_FALSE;
}

// Returns hr on every path, so a caller can write it as its return expression. If no object can be
// made, the thread's earlier record stays current.
HRESULT RaiseError(HRESULT hr, std::string_view description, std::string_view source, const Guid& iid) {
    Ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return hr;
    create->SetGUID(iid);
    create->SetDescription(Bstr(description).get());
    if (!source.empty()) create->SetSource(Bstr(source).get());
    Ptr<IErrorInfo> info = create.As<IErrorInfo>(IID_IErrorInfo);
    SetErrorInfo(0, info.get());
    return hr;
}

} // namespace os::com
