// Vector object descriptions, hotspots, user attributes and symbols: the commands whose
// blocks hold a string followed by a second string or bytes, or whose copy-out is bounded by
// what the caller handed in. Nothing read back runs past the caller's size or the block.
#include <algorithm>

#include "client.h"

namespace vn {

int32_t SendTextThenBytes(const char* name, uint32_t at, const char* text, const void* tail, size_t tailLen,
                          Block& b, uint32_t* tailAt) {
    if (!b.p) return kNoMemory;
    b.PutText(at, text);
    const uint32_t next = at + uint32_t(text ? strlen(text) : 0) + 1;
    if (tail && tailLen && next + tailLen <= b.size) memcpy(b.p + next, tail, tailLen);
    if (tailAt) *tailAt = next;
    return CallServer(name, b);
}

namespace {

// Blocks whose size the protocol carries in 16 bits: larger contents would not fit the block
// the server is told about, so they are refused before anything is made.
constexpr size_t kMaxTwoStrings = 65462, kMaxBlob = 65467;

int32_t SendTwoHotspotStrings(const char* name, int32_t layerID, const char* first, const char* second) {
    if (!first || !second) return kBadArgument;
    const size_t a = strlen(first), c = strlen(second);
    if (a + c > kMaxTwoStrings) return kBadArgument;
    Block b(uint32_t(a + c + 73));
    if (!b.p) return kNoMemory;
    b.Put32(64, uint32_t(layerID));
    return SendTextThenBytes(name, 70, first, second, c + 1, b);
}

} // namespace
} // namespace vn

using vn::Block;

extern "C" {

VN_API int32_t VN_GetVectorObjectDescription(int32_t layerID, int32_t vectorID, int16_t maxDescSize,
                                             void* pObjectDesc, int16_t* pDescSize) {
    if (maxDescSize < 1) return vn::kBadArgument;
    Block b(uint32_t(maxDescSize) + 76);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(layerID));
    b.Put32(64, uint32_t(vectorID));
    b.Put16(70, uint16_t(maxDescSize));
    const int32_t r = vn::CallServer("GetVectorObjectDescription", b);
    if (r != 0) return r;
    // The engine's size is trusted only as far as the caller's room and the block go.
    const uint16_t n = std::min<uint16_t>({b.U16(68), uint16_t(maxDescSize), uint16_t(b.size - 70)});
    if (pObjectDesc && n) memcpy(pObjectDesc, b.p + 70, n);
    if (pDescSize) *pDescSize = int16_t(n);
    return r;
}

VN_API int32_t VN_PlaceVectorObject(int32_t layerID, const void* pObjectDesc, int16_t descSize) {
    if (descSize == 0) return -303;
    if (descSize < 0 || !pObjectDesc) return vn::kBadArgument;
    Block b(uint32_t(descSize) + 76);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(layerID));
    b.Put16(68, uint16_t(descSize));
    memcpy(b.p + 72, pObjectDesc, size_t(descSize));
    return vn::CallServer("PlaceVectorObject", b);
}

VN_API int32_t VN_SetHotspotData(int32_t layerID, const char* hotspotID, const char* newData) {
    return vn::SendTwoHotspotStrings("SetHotspotData", layerID, hotspotID, newData);
}

VN_API int32_t VN_SetHotspotID(int32_t layerID, const char* hotspotID, const char* newID) {
    return vn::SendTwoHotspotStrings("SetHotspotID", layerID, hotspotID, newID);
}

VN_API int32_t VN_PlaceHotspotBLOB(int32_t layerID, uint16_t blobLen, const void* pBLOB) {
    if (blobLen == 0 || !pBLOB || blobLen > vn::kMaxBlob) return vn::kBadArgument;
    Block b(uint32_t(blobLen) + 68);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(layerID));
    b.Put16(64, blobLen);
    memcpy(b.p + 66, pBLOB, blobLen);
    return vn::CallServer("PlaceHotspotBLOB", b);
}

VN_API int32_t VN_GetHotspotBLOB(int32_t layerID, const char* hotspotID, uint16_t dataLen, uint16_t* pNumBytes,
                                 void* pBLOB) {
    if (!hotspotID || dataLen == 0) return vn::kBadArgument;
    Block b(uint32_t(strlen(hotspotID)) + dataLen + 72);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(layerID));
    b.Put16(64, dataLen);
    uint32_t at = 0;
    const int32_t r = vn::SendTextThenBytes("GetHotspotBLOB", 68, hotspotID, nullptr, 0, b, &at);
    if (r != 0) return r;
    const uint32_t held = at < b.size ? b.size - at : 0;
    const uint16_t n = uint16_t(std::min<uint32_t>({b.U16(66), dataLen, held}));
    if (pBLOB && n) memcpy(pBLOB, b.p + at, n);
    if (pNumBytes) *pNumBytes = n;
    return r;
}

VN_API int32_t VN_SetUserAttribute(int32_t objID, const char* attrID, int16_t attrDataSize, const void* attrData) {
    if (!attrID || !attrData || attrDataSize < 1) return vn::kBadArgument;
    Block b(uint32_t(strlen(attrID)) + uint32_t(attrDataSize) + 73);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(objID));
    b.Put16(66, uint16_t(attrDataSize));
    return vn::SendTextThenBytes("SetUserAttribute", 68, attrID, attrData, size_t(attrDataSize), b);
}

VN_API int32_t VN_GetUserAttribute(int32_t objID, const char* attrID, int16_t attrDataSize, char* attrData) {
    if (!attrID || !attrData || attrDataSize < 1) return vn::kBadArgument;
    attrData[0] = 0;
    Block b(uint32_t(strlen(attrID)) + uint32_t(attrDataSize) + 72);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(objID));
    b.Put16(64, uint16_t(attrDataSize));
    b.PutText(68, attrID);
    const int32_t r = vn::CallServer("GetUserAttribute", b);
    if (r == 0 || r == 2) b.CopyText(62, attrData, attrDataSize);
    return r;
}

VN_API int32_t VN_SaveSymbol(int32_t objectID, const char* fileName, const char* label) {
    const size_t a = fileName ? strlen(fileName) : 0, c = label ? strlen(label) : 0;
    Block b(uint32_t(a + c + 69));
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(objectID));
    return vn::SendTextThenBytes("SaveSymbol", 64, fileName ? fileName : "", label ? label : "", c + 1, b);
}

} // extern "C"
