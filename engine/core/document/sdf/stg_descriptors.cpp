// Storage descriptors: self-contained records of where a native file lives, and the colour
// ids the native and list files store.
#include "sdf_internal.h"

#include "vx/rmm.h"

#include <cstddef>
#include <cstring>

using namespace vx::doc;

// The caller owns the result and frees it with STG_FreeDescriptor. One byte beyond the data stays
// zero, so text stored without its terminator still ends.
STG_Descriptor* STG_CreateDescriptor(int32_t kind, int32_t length, const void* data) {
    if (kind < 0x1080 || kind > 0x1083 || length < 0 || (length > 0 && !data)) return nullptr;
    size_t size = offsetof(STG_Descriptor, data) + size_t(length) + 1;
    auto* d = static_cast<STG_Descriptor*>(RMM_AllocName(1, size, VX_HERE));
    if (!d) return nullptr;
    memset(d, 0, size);
    d->kind = uint16_t(kind);
    d->length = uint32_t(length);
    if (length) memcpy(d->data, data, size_t(length));
    return d;
}

void STG_FreeDescriptor(STG_Descriptor* d) { RMM_Free(d); }

namespace {
// The file spec of a file descriptor, or NULL.
FLR_FileSpec* fileSpec(STG_Descriptor* d) {
    if (!d || d->kind != STG_KIND_FILE || d->length < sizeof(FLR_FileSpec)) return nullptr;
    return reinterpret_cast<FLR_FileSpec*>(d->data);
}
} // namespace

OBJ_Object* STG_Open(STG_Descriptor* d, int32_t mode) {
    FLR_FileSpec* spec = fileSpec(d);
    if (!spec) return nullptr;
    // The terminators are forced in a copy, so both strings end even if the stored ones do not,
    // and the descriptor stays as it was.
    FLR_FileSpec copy;
    memcpy(&copy, spec, sizeof copy);
    copy.name[sizeof copy.name - 1] = 0;
    copy.folder[sizeof copy.folder - 1] = 0;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&copy, mode, &h) != 0) return nullptr;
    return h;
}

int32_t STG_Exists(STG_Descriptor* d) {
    FLR_FileSpec* spec = fileSpec(d);
    return spec ? FLR_FileExists(spec) : 0;
}

namespace {
// The position in this table is the id that the files store, so the order must not change.
constexpr uint32_t kColourIds[16] = {0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00,
                                     0xFF00FF, 0xC0C0C0, 0x000080, 0x008080, 0x800000, 0x808000,
                                     0x008000, 0x800080, 0x808080, 0xFFFFFF};
constexpr uint32_t kSpecialColour = 0x08000000;
constexpr uint32_t kNoColour = 0x08100000;
} // namespace

// The low 16 bits become the id and the high 16 bits are kept: 0xFF0000 is entry 3 and gives
// 0x00FF0003, the special colour gives 0x080000FE, and 0x123456, which is not in the table, gives
// 0x001200FF.
uint32_t SDF_RGBToColourID(uint32_t colour) {
    uint32_t id = 255;
    if (colour == kSpecialColour) id = 254;
    else
        for (uint32_t i = 0; i < 16; ++i)
            if (kColourIds[i] == colour) {
                id = i;
                break;
            }
    return (colour & 0xFFFF0000u) | id;
}

// Expects the bare id; 255, like any other number outside the table except 254, gives kNoColour.
uint32_t SDF_ColourIDToRGB(int16_t id) {
    if (id == 254) return kSpecialColour;
    if (id < 0 || id >= 16) return kNoColour;
    return kColourIds[id];
}
