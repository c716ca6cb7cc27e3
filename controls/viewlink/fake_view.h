// A stand-in for a view control in the auxiliary controls' tests: it answers IMiscellaneous
// (DocwinID, Add_Link_Ctrl) and IActivePage (BindToDocumentControl) by DISPID and records
// what it was asked.
#pragma once

#include <cstdint>
#include <vector>

#include "os/com.h"
#include "view_link.h"

namespace vx::ctltest {

class FakeView final : public os::com::IDispatch {
public:
    uint32_t docwinId = 0;
    std::vector<std::pair<uint32_t, bool>> links; // Add_Link_Ctrl calls
    std::vector<os::com::IDispatch*> binds;       // BindToDocumentControl arguments
    int refs = 1;

    os::com::HRESULT QueryInterface(const os::com::IID& iid, void** out) override {
        if (iid == os::com::IID_IUnknown || iid == os::com::IID_IDispatch || iid == ctl::IID_IMiscellaneous ||
            iid == ctl::IID_IActivePage) {
            *out = this;
            AddRef();
            return os::com::S_OK;
        }
        *out = nullptr;
        return os::com::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    os::com::HRESULT GetTypeInfoCount(uint32_t* n) override {
        *n = 0;
        return os::com::S_OK;
    }
    os::com::HRESULT GetTypeInfo(uint32_t, os::com::LCID, os::com::ITypeInfo**) override { return os::com::E_NOTIMPL; }
    os::com::HRESULT GetIDsOfNames(const os::com::IID&, const os::com::OLECHAR* const*, uint32_t, os::com::LCID,
                                   os::com::DISPID*) override {
        return os::com::E_NOTIMPL;
    }
    os::com::HRESULT Invoke(os::com::DISPID id, const os::com::IID&, os::com::LCID, uint16_t flags,
                            os::com::DispParams* p, os::com::Variant* result, os::com::ExcepInfo*,
                            uint32_t*) override {
        if (id == ctl::kDispDocwinID && (flags & os::com::DISPATCH_PROPERTYGET)) {
            if (result) *result = os::com::Variant::I4(int32_t(docwinId));
            return os::com::S_OK;
        }
        if (id == ctl::kDispAddLinkCtrl && p && p->cArgs == 2) {
            links.emplace_back(uint32_t(p->rgvarg[1].lVal), p->rgvarg[0].boolVal != 0);
            return os::com::S_OK;
        }
        if (id == ctl::kDispBindToDocumentControl && p && p->cArgs == 1) {
            binds.push_back(p->rgvarg[0].pdispVal);
            return os::com::S_OK;
        }
        return os::com::DISP_E_MEMBERNOTFOUND;
    }
};

} // namespace vx::ctltest
