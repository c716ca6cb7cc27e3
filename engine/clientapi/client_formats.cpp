// Mask tables, file formats, file information and the pens of a document: the counted lists
// and the checks that are more than one table row. Counts the engine answers never copy more
// entries than the caller's array holds or the block carries.
#include <algorithm>

#include "client.h"

using vn::Block;

extern "C" {

VN_API int32_t VN_LoadMaskTableFile(const char* pFilename, int16_t maxCount, int32_t* pTableIDs, int16_t* pCount) {
    if (!pFilename || maxCount < 1 || !pTableIDs) return vn::kBadArgument;
    Block b(std::max(uint32_t(maxCount) * 4 + 72, uint32_t(strlen(pFilename)) + 72));
    if (!b.p) return vn::kNoMemory;
    b.Put16(68, uint16_t(maxCount));
    b.PutText(70, pFilename);
    const int32_t r = vn::CallServer("LoadMaskTableFile", b);
    if (r == 0) {
        const int32_t n = vn::CopyEntries(b, 64, 4, int16_t(b.U16(60)), maxCount, pTableIDs);
        if (pCount) *pCount = int16_t(n);
    }
    return r;
}

VN_API int32_t VN_GetAvailableMaskTables(int16_t maxCount, int32_t* pTableIDs, int16_t* pCount) {
    if (maxCount < 1 || !pTableIDs || !pCount) return vn::kBadArgument;
    Block b(uint32_t(maxCount) * 4 + 72);
    if (!b.p) return vn::kNoMemory;
    b.Put16(68, uint16_t(maxCount));
    const int32_t r = vn::CallServer("GetAvailableMaskTables", b);
    if (r == 0) *pCount = int16_t(vn::CopyEntries(b, 64, 4, int16_t(b.U16(60)), maxCount, pTableIDs));
    return r;
}

VN_API int32_t VN_EnumerateDocumentPens(int32_t documentID, int16_t maxCount, int16_t* pCount, int16_t* pPens) {
    if (maxCount < 1 || !pCount || !pPens) return vn::kBadArgument;
    Block b(uint32_t(maxCount) * 2 + 580);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(documentID)), b.Put16(68, uint16_t(maxCount));
    const int32_t r = vn::CallServer("EnumerateDocumentPens", b);
    if (r == 0 || r == 2) *pCount = int16_t(vn::CopyEntries(b, 66, 2, int16_t(b.U16(64)), maxCount, pPens));
    return r;
}

VN_API int32_t VN_SetFormatAttribute(uint16_t format, uint16_t tag, const char* pValue) {
    if (!pValue || !*pValue) return vn::kBadArgument;
    Block b(uint32_t(strlen(pValue)) + 68);
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, format), b.Put16(62, tag);
    b.PutText(64, pValue);
    return vn::CallServer("SetFormatAttribute", b);
}

VN_API int32_t VN_GetFileType(const char* szFilename, int16_t* pFormatID) {
    if (!szFilename || !*szFilename || strnlen(szFilename, 514) > 513) return -100;
    Block b(uint32_t(strlen(szFilename)) + 68);
    if (!b.p) return vn::kNoMemory;
    b.PutText(64, szFilename);
    const int32_t r = vn::CallServer("GetFileType", b);
    if (r == 0 && pFormatID) *pFormatID = int16_t(b.U16(60));
    return r;
}

VN_API int32_t VN_GetFormatList(uint16_t Class, uint16_t maxCount, int16_t* pCount, int16_t* pFormats) {
    if (!pCount) return vn::kBadArgument;
    *pCount = 0;
    if (maxCount == 0 || !pFormats) return vn::kBadArgument;
    Block b(uint32_t(maxCount) * 2 + 64);
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, Class), b.Put16(62, maxCount);
    const int32_t r = vn::CallServer("GetFormatList", b);
    if (r == 0 || r == 2) {
        *pCount = int16_t(std::min<int32_t>(std::max<int16_t>(int16_t(b.U16(60)), 0), maxCount));
        vn::CopyEntries(b, 62, 2, maxCount, maxCount, pFormats);
    }
    return r;
}

VN_API int32_t VN_GetFileInfo(const char* szFilename, int32_t RequestingType, char* pResult) {
    if (!szFilename || !pResult) return vn::kBadArgument;
    Block b(uint32_t(2 * strlen(szFilename)) + 68);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(RequestingType));
    b.PutText(64, szFilename);
    const int32_t r = vn::CallServer("GetFileInfo", b);
    if (r == 0 || r == 2) b.CopyText(60, pResult, int32_t(b.size - 60));
    return r;
}

} // extern "C"
