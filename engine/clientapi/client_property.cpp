// Property calls: five entry points and the exports that are thin calls of them.
#include "client.h"

extern "C" {

// The five entries share a layout: objectID at 72, propertyID at 76 and subID at 80. An integer
// value follows at 84.
VN_API int32_t VN_SetProperty(int32_t objectID, uint32_t propertyID, int32_t subID, int32_t value) {
    vn::Block b(96);
    if (!b.p) return vn::kNoMemory;
    b.Put32(72, uint32_t(objectID)), b.Put32(76, propertyID), b.Put32(80, uint32_t(subID)), b.Put32(84, uint32_t(value));
    return vn::CallServer("SetProperty", b);
}

VN_API int32_t VN_SetPropertyDouble(int32_t objectID, uint32_t propertyID, int32_t subID, double value) {
    vn::Block b(96);
    if (!b.p) return vn::kNoMemory;
    // The double goes below the ids, at 64 to 71, since it needs eight bytes.
    b.PutF64(64, value), b.Put32(72, uint32_t(objectID)), b.Put32(76, propertyID), b.Put32(80, uint32_t(subID));
    return vn::CallServer("SetPropertyDouble", b);
}

VN_API int32_t VN_SetPropertyString(int32_t objectID, uint32_t propertyID, int32_t subID, const char* pValue) {
    // Text starts at 90, so 96 leaves six bytes past its characters for the NUL and some slack: 10
    // characters make a block of 106.
    vn::Block b(uint32_t(pValue ? strlen(pValue) : 0) + 96);
    if (!b.p) return vn::kNoMemory;
    b.Put32(72, uint32_t(objectID)), b.Put32(76, propertyID), b.Put32(80, uint32_t(subID));
    b.PutText(90, pValue ? pValue : "");
    return vn::CallServer("SetPropertyString", b);
}

VN_API int32_t VN_GetProperty(int32_t objectID, uint32_t propertyID, int32_t subID, void* pValue) {
    if (!pValue) return vn::kBadArgument;
    vn::Block b(96);
    if (!b.p) return vn::kNoMemory;
    b.Put32(72, uint32_t(objectID)), b.Put32(76, propertyID), b.Put32(80, uint32_t(subID));
    const int32_t r = vn::CallServer("GetProperty", b);
    if (r != 0) return r;
    // The high half of the id picks how much is written to pValue: 0x11 gives 0 and two bytes,
    // 0x101010 gives 0x10 and four. The caller's variable must have that size; for other types it
    // stays untouched although 0 is returned.
    const uint32_t type = propertyID >> 16;
    if (type == 0 || type == 1) {
        // The answer's value comes back at 72, over the objectID that was sent.
        const uint16_t v = b.U16(72);
        memcpy(pValue, &v, 2);
    } else if (type == 0x10) {
        const uint32_t v = b.U32(72);
        memcpy(pValue, &v, 4);
    }
    return r;
}

VN_API int32_t VN_GetPropertyString(int32_t objectID, uint32_t propertyID, int32_t subID, int16_t maxSize, char* pValue) {
    // Tested before the block is sized: a maxSize of -1 would wrap the sum to 95.
    if (maxSize < 1 || !pValue) return vn::kBadArgument;
    vn::Block b(uint32_t(maxSize) + 96);
    if (!b.p) return vn::kNoMemory;
    b.Put32(72, uint32_t(objectID)), b.Put32(76, propertyID), b.Put32(80, uint32_t(subID)), b.Put16(88, uint16_t(maxSize));
    const int32_t r = vn::CallServer("GetPropertyString", b);
    // Result 2 also brings text, so the caller's buffer is filled for it too, within maxSize.
    if (r == 0 || r == 2) b.CopyText(76, pValue, maxSize);
    return r;
}

static int32_t DocwinResult(int32_t r) { return r == -8 ? -102 : r; }

VN_API int32_t VN_SetMenuStatus(int16_t menuID, int16_t state) { return VN_SetProperty(-1, 0x11, menuID, state); }
VN_API int32_t VN_BatchSetMenuStatus(int16_t menuID, int16_t state) { return VN_SetProperty(-1, 0x13, menuID, state); }
// Property 0x11 has a zero high half, so exactly the two bytes of an int16_t are written.
VN_API int32_t VN_GetMenuStatus(int16_t menuID, int16_t* pState) { return VN_GetProperty(-1, 0x11, menuID, pState); }
VN_API int32_t VN_SetZoom(int32_t docwinID, uint16_t zoom) { return DocwinResult(VN_SetProperty(docwinID, 0x1011, 0, zoom)); }
VN_API int32_t VN_GetLayerColor(int32_t docwinID, int32_t layerID, int32_t* pColor) {
    return DocwinResult(VN_GetProperty(docwinID, 0x101010, layerID, pColor));
}
VN_API int32_t VN_SetLayerColor(int32_t docwinID, int32_t layerID, int32_t color) {
    return DocwinResult(VN_SetProperty(docwinID, 0x101010, layerID, color));
}

} // extern "C"
