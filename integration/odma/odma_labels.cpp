// The format labels told to the manager.
#include <cstring>

#include "odma_module.h"
#include "vx/fmt.h"

namespace vx::odma {

// Chooses the format names passed to the manager when a document is created or saved as another.
std::string FormatLabel(uint32_t format) {
    const char* label = FMT_GetFormatLabel(format);
    return label ? std::string(label, strnlen(label, 80)) : std::string();
}

// Several plain raster pages give "Tiff", one vector page the markup label, vector on several
// pages the native one.
std::string SaveAsLabel(uint32_t p) {
    const bool multiPage = p & FMT_PROP_MULTI_PAGE, multiLayer = p & FMT_PROP_MULTI_LAYER, vector = p & FMT_PROP_VECTOR;
    if (multiPage && !multiLayer && !vector) return "Tiff";
    if (!multiPage && !multiLayer) return vector ? FormatLabel(kMarkupFormat) : "Tiff";
    return FormatLabel(kNativeMultiPage);
}

} // namespace vx::odma
