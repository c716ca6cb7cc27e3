// Document windows, pages, layers and views: the commands whose lists, records or checks do
// not fit one table row. Counts the engine answers never copy more ids than the caller's
// array holds or the block carries.
#include <algorithm>

#include "client.h"

namespace vn {
namespace {

// Ids the block holds from `at`, at most `capacity` of them and at most `count`.
int32_t CopyIds(const Block& b, uint32_t at, int32_t count, int32_t capacity, int32_t* out) {
    const int32_t held = b.size > at ? int32_t((b.size - at) / 4) : 0;
    const int32_t n = std::max(0, std::min({count, capacity, held}));
    for (int32_t i = 0; i < n && out; ++i) out[i] = int32_t(b.U32(at + 4 * uint32_t(i)));
    return n;
}

uint32_t IdBlock(int32_t ids, uint32_t fixed) { return uint32_t(std::max(ids, 0)) * 4 + fixed; }

// The document window lists whose count output is the engine's count.
int32_t WindowList(const char* command, int32_t docwinID, int16_t maxDocwins, bool mayBeEmpty, uint32_t countAt,
                   int16_t* pCount, int32_t* ids) {
    if (!pCount) return kBadArgument;
    if (maxDocwins < 1 && (ids || !mayBeEmpty || maxDocwins < 0)) return kBadArgument;
    *pCount = 0;
    Block b(IdBlock(maxDocwins, 68));
    if (!b.p) return kNoMemory;
    if (docwinID) b.Put32(60, uint32_t(docwinID));
    b.Put16(64, uint16_t(maxDocwins));
    const int32_t r = CallServer(command, b);
    if (r != 0) return r;
    *pCount = int16_t(b.U16(countAt));
    if (ids && maxDocwins > 0) CopyIds(b, 64, *pCount, maxDocwins, ids);
    return r;
}

int32_t PageList(const char* command, int32_t objectID, int16_t maxCount, int16_t* pCount, int32_t* ids) {
    if (maxCount < 1) return kBadArgument;
    if (!pCount || !ids) return kBadArgument;
    Block b(IdBlock(maxCount, 68));
    if (!b.p) return kNoMemory;
    b.Put32(60, uint32_t(objectID)), b.Put16(64, uint16_t(maxCount));
    const int32_t r = CallServer(command, b);
    if (r == 0) *pCount = int16_t(CopyIds(b, 64, int16_t(b.U16(60)), maxCount, ids));
    return r;
}

int32_t ObjectRectangle(int32_t docwinID, int32_t objectID, int16_t units, uint16_t visible, double* x1, double* y1,
                        double* x2, double* y2) {
    if (!x1 || !y1 || !x2 || !y2) return kBadArgument;
    Block b(96);
    if (!b.p) return kNoMemory;
    b.Put32(64, uint32_t(docwinID)), b.Put32(68, uint32_t(objectID)), b.Put16(72, uint16_t(units)), b.Put16(74, visible);
    const int32_t r = CallServer("GetObjectMER", b);
    if (r == 0) *x1 = b.F64(64), *y1 = b.F64(72), *x2 = b.F64(80), *y2 = b.F64(88);
    return r;
}

} // namespace
} // namespace vn

using vn::Block;

extern "C" {

VN_API int32_t VN_OpenDocumentWindow(int16_t location, const char* filename, int16_t maxDocwins, int16_t* pDocwinCount,
                                     int32_t* pDocwinIDs) {
    if (!filename) return -100;
    if (!pDocwinCount || !pDocwinIDs) return vn::kBadArgument;
    *pDocwinCount = 0;
    Block b(std::max(uint32_t(strlen(filename)) + 68, vn::IdBlock(maxDocwins, 68)));
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, uint16_t(location)), b.Put16(62, uint16_t(maxDocwins));
    b.PutText(64, filename);
    const int32_t r = vn::CallServer("OpenDocumentWindow", b);
    if (r == 0) *pDocwinCount = int16_t(vn::CopyIds(b, 64, int16_t(b.U16(60)), maxDocwins, pDocwinIDs));
    return r;
}

VN_API int32_t VN_OpenPages(int16_t location, const char* filename, uint16_t firstPageNum, uint16_t lastPageNum,
                            int16_t maxDocwins, int16_t* pDocwinCount, int32_t* pDocwinIDs) {
    if (!filename) return -100;
    if (!pDocwinCount || !pDocwinIDs) return vn::kBadArgument;
    *pDocwinCount = 0;
    Block b(std::max(uint32_t(strlen(filename)) + 72, vn::IdBlock(maxDocwins, 72)));
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, uint16_t(location)), b.Put16(62, uint16_t(maxDocwins)), b.Put16(64, firstPageNum), b.Put16(66, lastPageNum);
    b.PutText(68, filename);
    const int32_t r = vn::CallServer("OpenPages", b);
    if (r == 0) *pDocwinCount = int16_t(vn::CopyIds(b, 64, int16_t(b.U16(60)), maxDocwins, pDocwinIDs));
    return r;
}

VN_API int32_t VN_GetDocumentWindows(int16_t maxDocwins, int16_t* pDocwinCount, int32_t* pDocwinIDs) {
    return vn::WindowList("GetDocumentWindows", 0, maxDocwins, true, 60, pDocwinCount, pDocwinIDs);
}

VN_API int32_t VN_GetDirtyDocumentWindows(int16_t maxDocwins, int16_t* pDocwinCount, int32_t* pDocwinIDs) {
    return vn::WindowList("GetDirtyDocumentWindows", 0, maxDocwins, false, 60, pDocwinCount, pDocwinIDs);
}

VN_API int32_t VN_GetDocumentViewDocwins(int32_t docwinID, int16_t maxDocwins, int16_t* pViewCount, int32_t* pDocwinIDs) {
    return vn::WindowList("GetDocumentViewDocwins", docwinID, maxDocwins, false, 62, pViewCount, pDocwinIDs);
}

VN_API int32_t VN_GetPageIDs(int32_t objectID, int16_t maxCount, int16_t* pCount, int32_t* pPageIDs) {
    return vn::PageList("GetPageIDs", objectID, maxCount, pCount, pPageIDs);
}

VN_API int32_t VN_GetDirtyPageIDs(int32_t docwinID, int16_t maxCount, int16_t* pCount, int32_t* pPageIDs) {
    return vn::PageList("GetDirtyPageIDs", docwinID, maxCount, pCount, pPageIDs);
}

VN_API int32_t VN_GetLayerIDs(int32_t pageID, int16_t maxLayers, int16_t* pLayerCount, int32_t* pLayerList) {
    return vn::PageList("GetLayerIDs", pageID, maxLayers, pLayerCount, pLayerList);
}

VN_API int32_t VN_ImportPages(int32_t objectID, int16_t pageNumber, int16_t relFlag, int32_t parentID, int16_t location,
                              const char* filename, int16_t firstPageNum, int16_t lastPageNum, int32_t* pPageIDs) {
    if (!filename) return -100;
    const bool toTheEnd = firstPageNum == -1;
    const int32_t count = toTheEnd ? lastPageNum : int32_t(lastPageNum) - firstPageNum + 1;
    if (count < 1 || !pPageIDs) return vn::kBadArgument;
    Block b(std::max(uint32_t(strlen(filename)) + 84, uint32_t(count) * 4 + 84));
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(objectID)), b.Put32(64, uint32_t(parentID));
    b.Put16(68, uint16_t(pageNumber)), b.Put16(70, uint16_t(relFlag)), b.Put16(72, uint16_t(location));
    b.Put16(76, uint16_t(firstPageNum)), b.Put16(78, uint16_t(lastPageNum)), b.Put16(80, uint16_t(count));
    b.PutText(82, filename);
    const int32_t r = vn::CallServer("ImportPages", b);
    if (r != 0 && r != 2) return r;
    const int32_t n = vn::CopyIds(b, 68, int16_t(b.U16(60)), count, pPageIDs);
    if (toTheEnd) pPageIDs[n < count ? n : count - 1] = -1;
    return r;
}

VN_API int32_t VN_GetLayerInfo(int32_t docwinID, int32_t layerID, VN_LayerInfo* pInfo) {
    static_assert(sizeof(VN_LayerInfo) == 498, "the layer information record is 498 bytes");
    if (!pInfo) return vn::kBadArgument;
    Block b(820);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(docwinID)), b.Put32(64, uint32_t(layerID));
    const int32_t r = vn::CallServer("GetLayerInfo", b);
    if (r != 0) return r;
    pInfo->layerType = b.U16(60), pInfo->tileCount = b.U16(62);
    pInfo->colorCount = b.U32(64), pInfo->sizePixelX = b.U32(68), pInfo->sizePixelY = b.U32(72);
    pInfo->resolutionX = b.U16(76), pInfo->resolutionY = b.U16(80);
    pInfo->tileSizeX = b.U32(84), pInfo->tileSizeY = b.U32(88), pInfo->entityCount = b.U32(92), pInfo->selectedCount = b.U32(96);
    pInfo->apiFormatID = b.U16(100), pInfo->subPageNum = b.U16(102);
    // Each text is cut within its own field, never read on into the next.
    Block::FieldText(b, 104, 100, pInfo->headerString, sizeof pInfo->headerString);
    Block::FieldText(b, 204, 100, pInfo->dataString, sizeof pInfo->dataString);
    Block::FieldText(b, 304, 514, pInfo->fileName, sizeof pInfo->fileName);
    pInfo->headerRotation = b.U16(818);
    return r;
}

VN_API int32_t VN_GetLayerProperties(int32_t layer, int32_t resBufSize, const char* propertyNames, char* resBuf) {
    if (resBufSize < 1 || !resBuf) return vn::kBadArgument;
    const size_t names = propertyNames ? strnlen(propertyNames, 2048) : 0;
    if (names > 2047) return vn::kBadArgument;
    Block b(uint32_t(resBufSize) + 2116);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(layer)), b.Put32(64, uint32_t(resBufSize) & 0xFFFF);
    b.PutText(68, propertyNames ? propertyNames : "");
    const int32_t r = vn::CallServer("GetLayerProperties", b);
    if (r == 0 || r == 2) b.CopyText(60, resBuf, resBufSize);
    return r;
}

VN_API int32_t VN_ImportLayerToRegion(int32_t docwinID, int32_t pageID, int16_t location, const char* filename,
                                      const char* label, double x1, double y1, double x2, double y2, int16_t units,
                                      int16_t reserved, int16_t mode, int32_t* pNewLayerID) {
    if (!filename) return -100;
    const uint32_t name = uint32_t(strlen(filename));
    const uint32_t tag = label ? uint32_t(strlen(label)) + 2 : 0;
    Block b(name + 120 + tag);
    if (!b.p) return vn::kNoMemory;
    b.PutF64(64, x1), b.PutF64(72, y1), b.PutF64(80, x2), b.PutF64(88, y2);
    b.Put32(96, uint32_t(docwinID)), b.Put32(100, uint32_t(pageID));
    b.Put16(104, uint16_t(location)), b.Put16(106, uint16_t(units)), b.Put16(108, uint16_t(reserved)), b.Put16(110, uint16_t(mode));
    b.PutText(112, filename);
    if (label) b.PutText(113 + name, label);
    const int32_t r = vn::CallServer("ImportLayerToRegion", b);
    if (r == 0 && pNewLayerID) *pNewLayerID = int32_t(b.U32(64));
    return r;
}

VN_API int32_t VN_GetObjectMER(int32_t objectID, int16_t units, double* pX1, double* pY1, double* pX2, double* pY2) {
    return vn::ObjectRectangle(0, objectID, units, 0, pX1, pY1, pX2, pY2);
}

VN_API int32_t VN_GetVisibleObjectMER(int32_t docwinID, int32_t objectID, int16_t units, double* pX1, double* pY1,
                                      double* pX2, double* pY2) {
    return vn::ObjectRectangle(docwinID, objectID, units, 1, pX1, pY1, pX2, pY2);
}

VN_API int32_t VN_IsVexilorRunning(void) {
    Block b(60);
    if (!b.p) return vn::kNoMemory;
    return vn::CallServer("IsVexilorRunning", b) == 0 ? 1 : 0;
}

VN_API int32_t VN_Merge(int32_t docwinID, int16_t mergeType, int16_t xResolution, int16_t yResolution, int16_t bColor,
                        int16_t bDither, int32_t* pNewPage) {
    return VN_Merge2(docwinID, mergeType, xResolution, yResolution, bColor, bDither, 32767, pNewPage);
}

} // extern "C"
