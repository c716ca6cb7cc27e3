// The OEM library: the icons that the OLE registration names as the documents' default
// icon (index 0, the first picture), and the about box's OEM text hook, empty in our own
// build. The icons are made from the text pictures in icons/, so an OEM build swaps those.
#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "os/module.h"
#include "os/resource.h"
#include "vx/types.h"

namespace {

struct LibraryIcon {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

// Two image icons, the scan icon and the view icon, in that order.
const std::vector<LibraryIcon>& Icons() {
    static const std::vector<LibraryIcon> table = {
#include "oem_icons.inc"
    };
    return table;
}

struct Module {
    os::Handle instance = 0;
    ~Module() {
        if (instance) os::resource::Unregister(instance);
    }
} g_oem;

} // namespace

VX_BEGIN_DECLS

VX_EXPORT VXHANDLE OEM_Instance(void) {
    if (!g_oem.instance) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&OEM_Instance), &info) && info.dli_fname)
            g_oem.instance = os::module::GetModuleHandle(info.dli_fname);
        if (g_oem.instance)
            for (const LibraryIcon& i : Icons()) os::resource::Register(g_oem.instance, os::resource::RT_ICON, i.id, i.bytes);
    }
    return g_oem.instance;
}

VX_EXPORT void OEM_GetAboutBoxString(void) {}

VX_END_DECLS
