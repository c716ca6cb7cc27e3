// The persisted property stream: a stream that loads saves back to the same bytes it read
// as values, and a refused one leaves the bag's defaults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "os/activex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::activex::PropertyBag bag;
    bag.Write("Default", os::com::Variant::I4(7));
    std::vector<uint8_t> before = bag.Save();
    if (bag.Load(data, size) != os::com::S_OK) {
        if (bag.Save() != before) abort();
        return 0;
    }
    std::vector<uint8_t> saved = bag.Save();
    os::activex::PropertyBag again;
    if (again.Load(saved.data(), saved.size()) != os::com::S_OK || again.Save() != saved) abort();
    os::com::Variant v;
    again.Read("Default", os::com::VT_BSTR, &v);
    return 0;
}
