// The transfer library: one in-process class, a data object that holds whatever renderings
// its creator sets and hands them out again. Renderings are items of a hidden list box.
#pragma once

#include <cstdint>

#include "os/com.h"
#include "os/ole.h"

namespace tran {

using os::com::HRESULT;

// {B35B5101-2901-101B-A25F-04021C007002}
inline constexpr os::com::CLSID kClsidTransfer{0xB35B5101, 0x2901, 0x101B,
                                               {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

// Module counts and the module handle; one record for the library.
struct ModuleState {
    int32_t liveObjects = 0;
    int32_t locks = 0;
    os::Handle module = 0;
};
ModuleState& Module();

// Makes a transfer object (aggregated in outer when given) and asks it for iid.
HRESULT CreateTransferObject(os::com::IUnknown* outer, const os::com::IID& iid, void** out);
// A new class factory with one reference.
os::com::IClassFactory* NewFactory();

HRESULT GetClassObject(const os::com::CLSID& clsid, const os::com::IID& iid, void** out);
HRESULT CanUnloadNow();

} // namespace tran

// The library's C entries.
extern "C" {
os::com::HRESULT DllGetClassObject(const os::com::CLSID* clsid, const os::com::IID* iid, void** out);
os::com::HRESULT DllCanUnloadNow();
}
